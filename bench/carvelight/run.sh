#!/bin/bash
# Scanner benchmark: generates images of contiguous sample files, times a
# block-aligned and a byte-granular scan against reading the image with cat,
# and reports byte-exact recall per format.
#
#   bench/carvelight/run.sh [--scanner PATH] [--work DIR] [--sizes "100 1024"] [--peers]
#
# --peers also installs Debian's testdisk, foremost and scalpel (here only,
# never by the tests) and runs them on the same image.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
scanner=${GLM_BUILD_DIR:-/work/build-carvelight}/Gleanmaster.app/Contents/Resources/Carvelight
work=/tmp/carvelight-bench
sizes="100 1024"
peers=0
while [ $# -gt 0 ]; do
  case $1 in
    --scanner) scanner=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --peers) peers=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$scanner" ] || { echo "no scanner at $scanner (build target carvelight)" >&2; exit 1; }
mkdir -p "$work"
"$here/make_samples.sh" "$work/samples" 2>/dev/null
for mib in $sizes; do
 for density in 1.0 0.1; do
  img="$work/image-$mib-$density.img"
  [ -f "$img" ] && [ -f "$img.json" ] || python3 "$here/make_image.py" "$work/samples" "$img" "$mib" "$density"
  echo "== $mib MiB, files fill $density of it"
  python3 "$here/bench.py" "$scanner" "$img"
  if [ "$peers" = 1 ]; then
    python3 "$here/peers.py" "$work/samples" "$img"
  fi
 done
done
