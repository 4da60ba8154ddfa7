#!/bin/sh
# How long the first README command takes on a fresh clone, up to the first
# picture, against configuring and building everything (tests, benchmarks,
# tools) on another fresh clone. The two alternate, round after round, and
# the medians are compared. The packages must be installed already, so that
# only building counts.
#   bench/quick_start_vs_full_build.sh [--quick] [ROUNDS]    (default 3)
# --quick runs one round in which each side only configures its preset
# (viewer, default) from this tree into a folder of its own: seconds, no
# clone, no package check, no build. It shows that the comparison still runs
# (the test suite does so); its figures mean nothing.
set -eu
quick=no
if [ "${1:-}" = --quick ]; then
  quick=yes
  shift
fi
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

if [ "$quick" = yes ]; then
  rounds=1
  demo_label="configuring the viewer preset"
  demo() { (cd "$source_dir" && cmake --preset viewer -B "$work/demo") && rm -rf "$work/demo"; }
  full_label="configuring the default preset"
  full_build() { (cd "$source_dir" && cmake --preset default -B "$work/full") && rm -rf "$work/full"; }
else
  demo_label="./run-demo to the first picture"
  # The picture in a window on an X server nobody looks at.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" 2> /dev/null &
  x_server=$!
  trap 'kill "$x_server"; rm -rf "$work"' EXIT INT TERM
  while [ ! -s "$work/display" ]; do sleep 0.05; done
  display=":$(cat "$work/display")"
  demo() {  # ./run-demo with the picture in a window and Esc typed
    git clone -q "$source_dir" "$work/demo"
    (cd "$work/demo" && DISPLAY="$display" ./run-demo < "$work/esc")
    rm -rf "$work/demo"
  }
  full_label="configuring and building everything"
  full_build() {
    git clone -q "$source_dir" "$work/full"
    (cd "$work/full" && cmake --preset default && cmake --build --preset default -j"$(nproc)")
    rm -rf "$work/full"
  }
fi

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
echo "$demo_label: $demo_s s; $full_label: $full_s s"
echo "ratio: $(awk "BEGIN { printf \"%.2f\", $demo_s / $full_s }") (goal <= 0.5)"
