#!/usr/bin/env bash
# Times a program on a generated file beside `cp` of the same file (best of
# several rounds each, in one run), and prints the ratio and the peak memory against the file size.
#   bench/time_vs_cp.sh symshrink 64      (needs the release build)
#   bench/time_vs_cp.sh deadsweep 16
set -euo pipefail
program=${1:?program: symshrink or deadsweep}
megabytes=${2:-64}
rounds=${3:-5}
build=${BUILD_DIR:-$(dirname "$0")/../build/release}
kind=$([ "$program" = symshrink ] && echo symbols || echo js)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/make_corpus" "$kind" "$megabytes" "$work/input"
size=$(stat -c %s "$work/input")

now() { date +%s%N; }

best() {  # best wall time in seconds of "$@" over $rounds runs, each on a fresh copy
  local best=999999999999 start end
  for _ in $(seq "$rounds"); do
    cp "$work/input" "$work/file"
    sync "$work/file"
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    best=$(( end - start < best ? end - start : best ))
  done
  echo "$best"
}

cp_time=$(best cp "$work/input" "$work/copy")
# cp copies inside the kernel (copy_file_range); cat is a copy through user
# space, the least that any program that reads and writes the file does.
cat_time=$(best sh -c 'cat "$1" > "$2"' sh "$work/input" "$work/copy")
run_time=$(best "$build/$program/$program" "$work/file")
cp "$work/input" "$work/file"
/usr/bin/time -f %M -o "$work/peak" "$build/$program/$program" "$work/file" >/dev/null 2>&1
peak_kb=$(tail -1 "$work/peak")
awk -v p="$program" -v s="$size" -v c="$cp_time" -v k="$cat_time" -v r="$run_time" -v m="$peak_kb" 'BEGIN {
  c /= 1e9; k /= 1e9; r /= 1e9
  printf "%s on %.1f MB: %.3f s; cp %.3f s, ratio %.2f; cat %.3f s, ratio %.2f; %.0f MB/s; peak memory %.1f MB = %.2f x the file\n",
         p, s / 1048576, r, c, (c > 0 ? r / c : 0), k, (k > 0 ? r / k : 0), (r > 0 ? s / 1048576 / r : 0), m / 1024, m * 1024 / s }'
