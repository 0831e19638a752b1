#!/usr/bin/env bash
# Drives the real application to its scan window with found files listed,
# for a look under Xvfb (not a test; needs root, xdotool and ImageMagick):
#   scripts/screenshot.sh out.png 40 tests/journey/scan_window_shot.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
resources=$build/Gleanmaster.app/Contents/Resources
work=$(mktemp -d /tmp/glm-shot-XXXXXX)
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run GLM_DEVMAP_FIXTURE=$work/fixture
: >"$work/fixture"

# A 4 MiB disk image with a few pictures and a text file at 64 KiB steps.
truncate -s 4M "$work/card.img"
n=1
for spec in "rose:" "logo:" "netscape:" "wizard:" "granite:"; do
  for ext in png gif jpg bmp; do
    convert "$spec" -resize 48x48 "$work/p$n.$ext"
    dd if="$work/p$n.$ext" of="$work/card.img" bs=64k seek=$n conv=notrunc status=none
    n=$((n + 1))
  done
done
"$resources/bin/hdid" -nomount "$work/card.img" >/dev/null

"$build/Gleanmaster.app/Contents/MacOS/Gleanmaster" &
app=$!
trap 'kill $app 2>/dev/null; "$resources/bin/hdid" -detach disk0 >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# The main window is the widest window of the application.
main=""
for _ in $(seq 60); do
  for id in $(xdotool search --onlyvisible --name '^Gleanmaster$' 2>/dev/null); do
    w=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    if [[ ${w:-0} -gt 700 ]]; then main=$id; fi
  done
  [[ -n "$main" ]] && break
  sleep 0.5
done
[[ -n "$main" ]] || exit 1
sleep 6  # the device list is built
xdotool windowactivate --sync "$main" 2>/dev/null || true
# The Expert picture button.
xdotool mousemove --window "$main" 525 501 click 1
sleep 3
xdotool key Return  # Start
sleep 8
xdotool key Return  # the completion notice
sleep 1
xdotool key Escape  # no archive
sleep 1
wait $app
