#!/usr/bin/env bash
# Runs a command on a private X server with a small window manager and saves
# a screenshot of the whole screen after some seconds; then ends everything.
#
#   scripts/screenshot.sh OUT.png SECONDS COMMAND [ARGS...]
#
# Needs xvfb, openbox and imagemagick (deps/debian/framework.txt).
set -euo pipefail

if (($# < 3)); then
  echo "usage: $0 OUT.png SECONDS COMMAND [ARGS...]" >&2
  exit 2
fi
out="$1"
delay="$2"
shift 2

display=""
for n in $(seq 91 120); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
    display=":$n"
    break
  fi
done
[[ -n "$display" ]] || { echo "screenshot: no free display" >&2; exit 1; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1440x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

DISPLAY="$display" openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" &
pids+=($!)
app=$!

sleep "$delay"
if ! kill -0 "$app" 2>/dev/null; then
  echo "screenshot: the command ended before the screenshot" >&2
fi
DISPLAY="$display" import -window root "$out"
echo "screenshot: $out"
