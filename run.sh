#!/usr/bin/env bash
# Installs what is missing, builds the application, and starts Gleanmaster.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" run
build="${GLM_RUN_BUILD_DIR:-$root/build-run}"
exec "$build/Gleanmaster.app/Contents/MacOS/Gleanmaster" "$@"
