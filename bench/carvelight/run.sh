#!/bin/bash
# Scanner benchmark: generates images of contiguous sample files, times a
# block-aligned and a byte-granular scan against reading the image with cat,
# and reports byte-exact recall per format.
#
#   bench/carvelight/run.sh [--scanner PATH] [--work DIR] [--sizes "100 1024"] [--peers]
#                           [--peer-max MIB] [--keep] [--used-card MIB]
#
# --used-card also builds the image of a used card of that size (intact files
# mixed with damaged fragments, make_used_card.py), scores it byte-exact like
# the clean images and runs PhotoRec on it (installing Debian's testdisk).
# --sizes "" leaves the clean images out.
#
# --peers also installs Debian's testdisk, foremost and scalpel (here only,
# never by the tests) and runs them on the same images, up to --peer-max MiB
# (default 1024; foremost byte by byte takes minutes per GiB). Images larger
# than 1 GiB are deleted after their run unless --keep is given. Ends with
# the goals against the figures of this run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
scanner=${GLM_BUILD_DIR:-/work/build-carvelight}/Gleanmaster.app/Contents/Resources/Carvelight
work=/tmp/carvelight-bench
sizes="100 1024"
peers=0
peer_max=1024
keep=0
used=0
while [ $# -gt 0 ]; do
  case $1 in
    --peer-max) peer_max=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --used-card) used=$2; shift 2 ;;
    --scanner) scanner=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --peers) peers=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$scanner" ] || { echo "no scanner at $scanner (build target carvelight)" >&2; exit 1; }
mkdir -p "$work"
results=$(mktemp -d "$work/results.XXXXXX")
"$here/make_samples.sh" "$work/samples" 2>/dev/null
for mib in $sizes; do
 for density in 1.0 0.1; do
  img="$work/image-$mib-$density.img"
  if ! [ -f "$img" ] || ! [ -f "$img.json" ]; then
    python3 "$here/make_image.py" "$work/samples" "$img" "$mib" "$density"
    sync  # the image's write-back must not run while the scans are timed
  fi
  echo "== $mib MiB, files fill $density of it"
  python3 "$here/bench.py" "$scanner" "$img" "$results/ours-$mib-$density.json"
  if [ "$peers" = 1 ] && [ "$mib" -le "$peer_max" ]; then
    python3 "$here/peers.py" "$work/samples" "$img" "$results/peers-$mib-$density.json"
  fi
  if [ "$keep" = 0 ] && [ "$mib" -gt 1024 ]; then rm -f "$img" "$img.json"; fi
 done
done
if [ "$used" -gt 0 ]; then
  img="$work/used-card-$used.img"
  if ! [ -f "$img" ] || ! [ -f "$img.fragments.json" ]; then
    python3 "$here/make_used_card.py" "$work/samples" "$img" "$used"
    sync
  fi
  echo "== used card, $used MiB"
  python3 "$here/bench.py" "$scanner" "$img" "$results/used-$used.json"
  python3 "$here/peers.py" "$work/samples" "$img" "$results/usedpeers-$used.json" photorec
fi
python3 "$here/summary.py" "$results"
rm -rf "$results"
