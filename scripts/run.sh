#!/usr/bin/env bash
# Sets up the machine and builds (scripts/setup.sh), then starts the app host.
# With no arguments it does the app's main job headlessly: the photo_capture
# quick action opens the scanner filming the bundled sample photo
# (samples/page-on-desk-1.jpg), single-page mode takes one shot, done on the
# crop screen saves the corrected, filtered page into a new document in the
# data root (FOLIOWRIGHT_HOME, else the XDG data folder), and the host prints
# where the document is and writes a screenshot of its preview to
# build/scan.png. Any arguments go to the host instead
# (build/bin/foliowright --help lists them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"
if [ $# -gt 0 ]; then
  exec "$root/build/bin/foliowright" "$@"
fi
log="$root/build/scan.log"
status=0
"$root/build/bin/foliowright" --camera "$root/samples/page-on-desk-1.jpg" --camera-permission granted \
  --shortcut photo_capture --script "$root/samples/scan-sample.script" \
  --screenshot "$root/build/scan.png" >"$log" 2>&1 || status=$?
saved="$(grep -o 'scan: saved the document .*' "$log" | tail -n 1 || true)"
if [ "$status" -ne 0 ] || [ -z "$saved" ]; then
  echo "run: the sample scan did not save a document (exit status $status); the host's output is in $log" >&2
  grep -E 'failed|error|cannot|nothing to tap' "$log" >&2 || true
  exit 1
fi
echo "run: ${saved#scan: }"
echo "run: screenshot of the new document's preview: $root/build/scan.png"
