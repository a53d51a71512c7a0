#!/usr/bin/env bash
# Runs one libFuzzer target for a while, with ASan and UBSan.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer args...]
#   scripts/fuzz.sh --list
#
# TARGET is a file name under fuzz/ without ".cpp" (plist, image, url,
# kvstore, annotation, library, inbox, pdf, qpdf, qr, route, handover). The
# build lives in build-fuzz/ (clang, separate from the normal GCC build); the
# seed corpus in fuzz/corpus/TARGET is copied to build-fuzz/corpus/TARGET,
# where new inputs collect. A crash, leak-free hang (timeout) or sanitizer report stops
# the run and leaves the input in build-fuzz/findings/TARGET/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

if [ "${1:-}" = "--list" ]; then
  for f in "$root"/fuzz/*.cpp; do n=$(basename "$f" .cpp); [ "$n" = FuzzSandbox ] || echo "$n"; done
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer args...] (or --list)" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2
if [ ! -f "$root/fuzz/$target.cpp" ]; then
  echo "fuzz: no target '$target' (see scripts/fuzz.sh --list)" >&2
  exit 2
fi
for tool in clang clang++; do
  command -v $tool >/dev/null 2>&1 || { echo "fuzz: $tool is missing: apt-get install -y clang libclang-rt-14-dev" >&2; exit 2; }
done

build="$root/build-fuzz"
jobs="${FUZZ_JOBS:-$(nproc)}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  gen=()
  command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${gen[@]}" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=OFF -DFW_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$flags -Wno-unused-command-line-argument" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$build" --parallel "$jobs" --target "fuzz_$target"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
[ -d "$root/fuzz/corpus/$target" ] && cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
dict=()
[ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export OMP_THREAD_LIMIT=1 OPENCV_FOR_THREADS_NUM=1
extra=()
if [ "$target" = kvstore ]; then
  # The store reads a file in a child process that a bad page may kill by
  # SIGSEGV, SIGBUS, SIGFPE or an LMDB assertion; the child must die of the signal itself, as
  # in the app, not be caught by the sanitizer or libFuzzer in the child.
  export ASAN_OPTIONS="$ASAN_OPTIONS:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0"
  extra=(-handle_segv=0 -handle_bus=0 -handle_fpe=0 -handle_abrt=0)
fi
cd "$findings"
exec "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$findings/" -print_final_stats=1 "${dict[@]}" "${extra[@]}" "$@" "$corpus"
