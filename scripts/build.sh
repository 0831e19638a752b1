#!/usr/bin/env bash
# Configures (once) and builds one of the two builds:
#   build.sh run    the application with its tools and helpers, as shipped,
#                   into build-run/ (or $GLM_RUN_BUILD_DIR)
#   build.sh test   everything, with the test seams, into build/ (or $GLM_BUILD_DIR)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
  run) build="${GLM_RUN_BUILD_DIR:-$root/build-run}" seams=OFF ;;
  test) build="${GLM_BUILD_DIR:-$root/build}" seams=ON ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Configured again when the folder predates the option or was set the other way.
if [[ ! -f "$build/build.ninja" ]] || ! grep -qx "GLM_TEST_SEAMS:BOOL=$seams" "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${GLM_BUILD_TYPE:-RelWithDebInfo}" \
    -DGLM_TEST_SEAMS="$seams" "${launcher[@]}"
fi
cmake --build "$build" -j "$(nproc)"
