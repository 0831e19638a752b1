#!/bin/bash
# Runs each of the tools' libFuzzer targets for a set time with a random seed
# (printed, so a failing run can be repeated), each in a scratch folder of its
# own, starting from the corpus the tests use. Not run by the tests, which
# keep their short bounded runs.
#
#   bench/fuzz/run.sh [--build DIR] [--time SECONDS] [--seed N] [--only NAME] [--work DIR]
#
# --time is per fuzzer (default 300). --seed repeats an earlier run (each
# fuzzer otherwise draws its own). Names: option_line custom_kinds walkers
# voidscout motifs. Exits non-zero when a fuzzer found a fault; its input is
# kept in the work folder and the line to repeat it is printed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${GLM_BUILD_DIR:-$src/build}
seconds=300
fixed_seed=
only=
work=/tmp/glm-fuzz-bench
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --seed) fixed_seed=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
case $seconds in '' | *[!0-9]*) echo "--time takes whole seconds" >&2; exit 2 ;; esac
case $fixed_seed in *[!0-9]*) echo "--seed takes a whole number" >&2; exit 2 ;; esac

# libFuzzer takes a seed from 1 to 2^32 - 1 (0 lets it choose one itself).
draw_seed() {
  local s
  s=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  [ "$s" = 0 ] && s=1
  echo "$s"
}

# name | binary | corpus to start from | extra options
fuzzers=(
  "option_line|$build/tests/carvelight/fuzz_option_line|$src/tests/carvelight/fuzz/corpus/option_line|-timeout=10 -rss_limit_mb=2048"
  "custom_kinds|$build/tests/carvelight/fuzz_custom_kinds|$src/tests/carvelight/fuzz/corpus/custom_kinds|-timeout=10 -rss_limit_mb=2048"
  "walkers|$build/tests/carvelight_kinds/walkers_fuzz|seeds|-max_len=200000 -rss_limit_mb=1024 -timeout=10"
  "voidscout|$build/tests/voidscout/voidscout-fuzz-readers|$src/tests/voidscout/fuzz/corpus|-max_len=4096 -rss_limit_mb=4096 -timeout=10"
  "motifs|$build/tests/formats/fuzz_motifs_input|$src/tests/formats/fuzz/corpus|-timeout=10 -rss_limit_mb=2048"
)

mkdir -p "$work"
summary=()
failed=0
for entry in "${fuzzers[@]}"; do
  IFS='|' read -r name bin corpus opts <<<"$entry"
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  if ! [ -x "$bin" ]; then
    summary+=("$name: not built ($bin; needs clang with its fuzzer runtime)")
    continue
  fi
  seed=${fixed_seed:-$(draw_seed)}
  dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  if [ "$corpus" = seeds ]; then
    "$build/tests/carvelight_kinds/carvelight_kinds_seeds" "$dir/corpus" || true
  elif [ -n "$corpus" ] && [ -d "$corpus" ]; then
    cp -r "$corpus/." "$dir/corpus/"
  fi
  echo "== $name: seed $seed, $seconds s"
  # shellcheck disable=SC2086  # the options are separate words
  ASAN_OPTIONS=detect_leaks=0 GLM_FUZZ_WORKDIR="$dir" \
    "$bin" -seed="$seed" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/" $opts "$dir/corpus" >"$dir/log.txt" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -1)
  if [ $rc = 0 ]; then
    summary+=("$name: seed $seed, ${execs:-?} runs, no fault")
  else
    failed=1
    crash=$(ls "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* 2>/dev/null | head -1)
    grep -m3 -E "ERROR|runtime error|broken promise" "$dir/log.txt"
    summary+=("$name: seed $seed, FAULT (exit $rc), log $dir/log.txt")
    [ -n "$crash" ] && summary+=("  repeat: GLM_FUZZ_WORKDIR=$dir $bin $opts $crash")
    summary+=("  or the run: $0 --only $name --seed $seed --time $seconds")
  fi
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $failed
