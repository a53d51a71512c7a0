#!/usr/bin/env bash
# Rebuilds the sample photos under samples/ from scripts/make-samples.cpp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -w -I"$root" "$root/scripts/make-samples.cpp" -o "$tmp/make-samples" \
  $(pkg-config --cflags --libs opencv4)
"$tmp/make-samples" "$root/samples"
