#!/usr/bin/env bash
# Installs what is missing, builds, and starts Gleanmaster.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${GLM_BUILD_DIR:-$root/build}"
exec "$build/Gleanmaster.app/Contents/MacOS/Gleanmaster" "$@"
