#!/usr/bin/env bash
# Times symshrink as a whole process beside `cp` over an existing file and
# beside bench/read_write_floor (one read, pwrite back, ftruncate), on symbol
# dumps with few distinct symbols and with nearly all distinct. The floor
# runs twice: writing the same length back (`floor`, which cuts nothing) and
# writing back as many bytes as symshrink's result has and cutting the file
# there (`cut-floor`, the least a filter with that result does). Each round
# runs every program once, in shuffled order, each on a fresh copy of the
# dump; the figures are medians. Peak memory is measured once per program.
#   bench/symshrink_vs_floor.sh [ROUNDS] [MEGABYTES...]     (needs the release build)
#   SYMSHRINK="before=/path/to/old after=build/release/symshrink/symshrink" bench/symshrink_vs_floor.sh 9 64
# CORES pins the timed runs to those processors (CORES=2,3); unset, they run
# where the system puts them.
set -euo pipefail
rounds=${1:-7}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 64 512)
build=${BUILD_DIR:-$(dirname "$0")/../build/release}
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
read -r -a programs <<<"${SYMSHRINK:-symshrink=$build/symshrink/symshrink}"
work=$(mktemp -d "${TMPDIR:-/tmp}/symshrink-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

declare -A command
command[cp]="cp $work/input $work/file"
command[floor]="$build/bench/read_write_floor $work/file"
names=(cp floor cut-floor)
for entry in "${programs[@]}"; do
  names+=("${entry%%=*}")
  command[${entry%%=*}]="${entry#*=} $work/file"
done

seconds() {  # wall time of one pinned run of "$@" on a fresh copy of the dump
  cp "$work/input" "$work/file"
  sync "$work/file"
  local start=$EPOCHREALTIME
  "${pin[@]}" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
fastest() { sort -g | head -1; }

for mix in few distinct; do
  for megabytes in "${sizes[@]}"; do
    "$build/bench/make_symbol_dump" "$mix" "$megabytes" "$work/input"
    size=$(stat -c %s "$work/input")
    # The result's length, from the last symshrink named.
    cp "$work/input" "$work/file"
    ${command[${names[-1]}]} >/dev/null
    command[cut-floor]="$build/bench/read_write_floor $work/file $(stat -c %s "$work/file")"
    for name in "${names[@]}"; do : >"$work/times.$name"; done
    for _ in $(seq "$rounds"); do
      for name in $(printf '%s\n' "${names[@]}" | shuf); do
        # shellcheck disable=SC2086
        seconds ${command[$name]} >>"$work/times.$name"
      done
    done
    cp_median=$(median <"$work/times.cp")
    floor_median=$(median <"$work/times.floor")
    cut_median=$(median <"$work/times.cut-floor")
    for name in "${names[@]}"; do
      t=$(median <"$work/times.$name")
      best=$(fastest <"$work/times.$name")
      cp "$work/input" "$work/file"
      # shellcheck disable=SC2086
      /usr/bin/time -f %M -o "$work/peak" ${command[$name]} >/dev/null 2>&1
      peak_kb=$(tail -1 "$work/peak")
      awk -v n="$name" -v mix="$mix" -v s="$size" -v t="$t" -v c="$cp_median" -v f="$floor_median" \
        -v k="$cut_median" -v m="$peak_kb" -v r="$rounds" -v b="$best" 'BEGIN {
        printf "%-9s %-8s %6.0f MiB: median of %d %8.3f s  %5.2f x cp  %5.2f x floor  %5.2f x cut-floor  (fastest %.3f s)  peak %7.1f MiB = %4.2f x the file\n",
               n, mix, s / 1048576, r, t, t / c, t / f, t / k, b, m / 1024, m * 1024 / s }'
    done
  done
done
