#!/usr/bin/env bash
# Sets up the machine and builds (scripts/setup.sh), then starts the app host.
# With no arguments it launches the app headlessly, lets the launch screen
# hand over to the home screen, prints the window's view tree and writes a
# screenshot to build/home.png. Any arguments go to the host instead
# (build/bin/foliowright --help lists them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"
if [ $# -eq 0 ]; then
  set -- --tree --screenshot "$root/build/home.png"
fi
exec "$root/build/bin/foliowright" "$@"
