#!/usr/bin/env bash
# Soak bench: the real application under Xvfb with a window manager for a
# long while (30 minutes by default), the device poller running, and in the
# middle a disk image attached, scanned from the Expert window and detached
# again. Prints the application's descriptors, resident memory, threads,
# child processes and CPU time at the start and at every interval.
#
#   bench/soak/run.sh [--minutes N] [--interval-seconds S] [--build DIR]
#
# Run as root (the image is attached on a loop device). Goals: descriptors
# and threads flat, resident memory within a few MiB, idle CPU under 1 % of
# one core. The bundle is copied first, so a rebuild meanwhile changes nothing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${GLM_BUILD_DIR:-$root/build}"
minutes=30
interval=300
shots=""  # a folder for screenshots of the scan's steps
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --interval-seconds) interval="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --shots) shots="$2"; shift 2 ;;
    *) echo "usage: $0 [--minutes N] [--interval-seconds S] [--build DIR] [--shots DIR]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" = 0 ] || { echo "run as root (loop devices)" >&2; exit 2; }
for tool in Xvfb openbox xdotool convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/glm-soak-XXXXXX)"
cp -a "$build/Gleanmaster.app" "$work/"
app="$work/Gleanmaster.app/Contents/MacOS/Gleanmaster"
bin="$work/Gleanmaster.app/Contents/Resources/bin"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

display=""
for n in $(seq 120 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display" >&2; exit 1; }
export DISPLAY="$display"

pids=()
attached=""
cleanup() {
  if [ -n "$attached" ]; then PATH="$bin:$PATH" hdid -detach "$attached" >/dev/null 2>&1 || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  sleep 1
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/wm.log" 2>&1 &
pids+=($!)
sleep 1
"$app" >"$work/app.log" 2>&1 &
apid=$!
pids+=($apid)

hz=$(getconf CLK_TCK)
# Reads of /proc/<app> tolerate the application having ended.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$apid/stat" 2>/dev/null || echo 0; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$apid/status" 2>/dev/null || echo 0; }
fds() { ls "/proc/$apid/fd" 2>/dev/null | wc -l; }
threads() { ls "/proc/$apid/task" 2>/dev/null | wc -l; }
children() { cat /proc/"$apid"/task/*/children 2>/dev/null | wc -w; }

# The window with exactly this name, once it is there (empty after a wait).
window() {
  local name="$1" limit="${2:-60}" w=""
  for _ in $(seq $((limit * 10))); do
    w=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

# The main window: the widest of those named after the application.
main_window() {
  local best="" widest=0 w
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --name '^Gleanmaster$' 2>/dev/null || true); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      if [ "$WIDTH" -gt "$widest" ]; then widest=$WIDTH; best=$w; fi
    done
    [ "$widest" -ge 800 ] && break
    sleep 0.1
  done
  echo "$best"
}
main=$(main_window)
[ -n "$main" ] || { echo "the application did not open its window" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 5
# The splash closes on a click.
xdotool mousemove 640 512 click 1
sleep 5

start=$(date +%s)
last_ticks=$(cpu_ticks)
last_time=$start
printf '%-8s %6s %9s %8s %9s %10s %11s  %s\n' minute fds rss_MiB threads children cpu_s cpu_%core note
sample() {
  local note="$1" now ticks
  now=$(date +%s)
  ticks=$(cpu_ticks)
  local span=$((now - last_time))
  [ "$span" -gt 0 ] || span=1
  printf '%-8s %6s %9.1f %8s %9s %10.2f %11.2f  %s\n' \
    "$(((now - start) / 60))" "$(fds)" "$(echo "$(rss_kib) / 1024" | bc -l)" "$(threads)" \
    "$(children)" "$(echo "$ticks / $hz" | bc -l)" \
    "$(echo "100 * ($ticks - $last_ticks) / $hz / $span" | bc -l)" "$note"
  last_ticks=$ticks
  last_time=$now
}

# A 16 MiB image with a PNG at 1 MiB and a JPEG at 5 MiB.
make_image() {
  convert -size 64x64 xc:red "$work/a.png"
  convert -size 80x60 gradient:blue-yellow "$work/b.jpg"
  truncate -s 16M "$work/disk.img"
  dd if="$work/a.png" of="$work/disk.img" bs=1M seek=1 conv=notrunc status=none
  dd if="$work/b.jpg" of="$work/disk.img" bs=1M seek=5 conv=notrunc status=none
}

shot() { if [ -n "$shots" ]; then mkdir -p "$shots"; import -window root "$shots/$1.png" 2>/dev/null || true; fi; }

# Attach, wait for the poller, pick the image in the Expert menu, scan it,
# close the scan window, detach.
scan_in_the_middle() {
  make_image
  attached=$(PATH="$bin:$PATH" hdid -nomount "$work/disk.img" | awk '{print $1}' | head -1)
  attached=${attached##*/}
  [ -n "$attached" ] || { echo "attach failed" >&2; return 1; }
  # The poller notices within a period or two and rebuilds the list; on a
  # busy machine that can take longer, so the choice is tried again.
  local scan="" try
  for try in 1 2 3 4; do
    sleep 15
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    # The Expert menu and button sit at fixed places in the main window; the
    # image is the menu's last entry.
    xdotool mousemove $((X + 743)) $((Y + 579)) click 1
    sleep 1
    shot "1-menu-$try"
    xdotool key End Return
    sleep 1
    shot "2-chosen-$try"
    xdotool mousemove $((X + 524)) $((Y + 579)) click 1
    scan=$(window "Retrove : Disk Image" 20)
    [ -n "$scan" ] && break
    # Another disk's window, if the image was not listed yet.
    local other
    other=$(xdotool search --onlyvisible --name '^Retrove : ' 2>/dev/null | head -1 || true)
    if [ -n "$other" ]; then
      eval "$(xdotool getwindowgeometry --shell "$other")"
      xdotool mousemove $((X + WIDTH - 12)) $((Y - 31)) click 1
    fi
  done
  [ -n "$scan" ] || { shot 3-no-scan-window; echo "no scan window" >&2; return 1; }
  sleep 2
  xdotool key Return  # "Start a new scan" is the default button
  sleep 20
  shot 3-scanned
  xdotool key Return  # "Completed"
  sleep 5
  xdotool key Escape  # Cancel at "Would you like to save the results of this scan"
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$scan")"
  xdotool mousemove $((X + WIDTH - 12)) $((Y - 31)) click 1  # the close box
  sleep 3
  shot 4-closed
  PATH="$bin:$PATH" hdid -detach "$attached" >/dev/null && attached=""
  sleep 10
}

sample start
end=$((start + minutes * 60))
half=$((start + minutes * 30))
next=$((start + interval))
scanned=0
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$apid" 2>/dev/null || { echo "the application ended" >&2; exit 1; }
  now=$(date +%s)
  if [ "$scanned" = 0 ] && [ "$now" -ge "$half" ]; then
    scanned=1
    if scan_in_the_middle; then sample "after the scan of an attached image"; else sample "scan failed"; fi
    continue
  fi
  if [ "$now" -ge "$next" ]; then
    sample ""
    next=$((next + interval))
  fi
  sleep 5
done
sample end
