#!/usr/bin/env bash
# Builds when needed and runs the whole test suite.
#
#   scripts/test.sh [ctest args...]      the normal build in build/
#   scripts/test.sh --sanitize [jobs]    AddressSanitizer + UndefinedBehaviorSanitizer
#                                        build of every test in build-asan/, then a
#                                        ThreadSanitizer build of the platform (queues,
#                                        run loop), kit and model tests in build-tsan/
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

if [ "${1:-}" = "--sanitize" ]; then
  jobs="${2:-$(nproc)}"
  gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Benchmarks are left out: they prove speed, which a sanitizer build cannot.
  common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_BUILD_BENCH=OFF "${gen[@]}" "${launcher[@]}")
  status=0

  start=$(date +%s)
  cmake -S "$root" -B "$root/build-asan" "${common[@]}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  cmake --build "$root/build-asan" --parallel "$jobs"
  built=$(date +%s)
  # Leak checking stays off: the platform singletons live until exit by design.
  (cd "$root/build-asan" &&
    OMP_THREAD_LIMIT=1 ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:hard_rss_limit_mb=4000" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --output-on-failure --parallel "$jobs" --timeout 900) || status=1
  echo "sanitize: asan+ubsan build $((built - start)) s, tests $(( $(date +%s) - built )) s"

  start=$(date +%s)
  cmake -S "$root" -B "$root/build-tsan" "${common[@]}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
  cmake --build "$root/build-tsan" --parallel "$jobs" --target Platform_tests DevKit_tests WVVersionKit_tests Model_tests
  built=$(date +%s)
  # OpenCV's own worker threads are not instrumented: its parallel loops run
  # on the calling thread here, and what remains inside the uninstrumented
  # libraries is suppressed, each line with its reason.
  (cd "$root/build-tsan" &&
    OMP_THREAD_LIMIT=1 OPENCV_FOR_THREADS_NUM=1 \
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" \
    ctest --output-on-failure --parallel "$jobs" --timeout 900 -L 'platform|kit|model') || status=1
  echo "sanitize: tsan build $((built - start)) s, tests $(( $(date +%s) - built )) s"
  exit $status
fi

if [ ! -f "$root/build/CMakeCache.txt" ]; then
  "$here/setup.sh"
else
  cmake --build "$root/build" --parallel "$(nproc)"
fi
# nproc honours OMP_THREAD_LIMIT, so the job count is taken before it is set.
jobs="$(nproc)"
export OMP_THREAD_LIMIT=1
cd "$root/build"
ctest --output-on-failure --parallel "$jobs" "$@"
