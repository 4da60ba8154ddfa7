#!/bin/sh
# How long the first README command takes on a fresh clone, up to the first
# picture, against configuring and building everything (tests, benchmarks,
# tools) on another fresh clone. The two alternate, round after round, and
# the medians are compared. The packages must be installed already, so that
# only building counts.
#   bench/quick_start_vs_full_build.sh [ROUNDS]    (default 3)
set -eu
rounds=${1:-3}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
printf '\033' > "$work/esc"

seconds_of() {  # runs "$@" and prints its wall-clock time in seconds
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk "BEGIN { print $end - $start }"
}

demo() {  # ./run-demo with the picture in an invisible window and Esc typed
  git clone -q "$source_dir" "$work/demo"
  (cd "$work/demo" && SDL_VIDEODRIVER=dummy ./run-demo < "$work/esc")
  rm -rf "$work/demo"
}

full_build() {
  git clone -q "$source_dir" "$work/full"
  (cd "$work/full" && cmake --preset default && cmake --build --preset default -j"$(nproc)")
  rm -rf "$work/full"
}

: > "$work/demo.times"
: > "$work/full.times"
round=1
while [ "$round" -le "$rounds" ]; do
  seconds_of demo >> "$work/demo.times"
  seconds_of full_build >> "$work/full.times"
  round=$((round + 1))
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
demo_s=$(median "$work/demo.times")
full_s=$(median "$work/full.times")
echo "./run-demo to the first picture: $demo_s s; configuring and building everything: $full_s s"
echo "ratio: $(awk "BEGIN { printf \"%.2f\", $demo_s / $full_s }") (goal <= 0.5)"
