#!/usr/bin/env bash
# Builds when needed and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  "$here/setup.sh"
else
  cmake --build "$root/build" --parallel "$(nproc)"
fi
export OMP_THREAD_LIMIT=1
cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
