#!/usr/bin/env bash
# Times the built deadsweep, whole process, on every shape of generated
# JavaScript that the benchmarks know, beside `cat` and `cp` of the same file
# in the same run, and prints one table row per shape and size: the cuts and
# the share of the bytes cut, the median time of RUNS runs (each on a fresh
# copy; cat, cp and deadsweep take turns), MB/s (10^6 bytes a second), the
# time as a multiple of cat's and cp's, the time per cut (the whole run
# divided by its cuts) and the peak memory (/usr/bin/time -f %M, one more
# run) as a multiple of the file.
#
#   bench/deadsweep_shapes.sh [RUNS [MEBIBYTES...]]   (needs the release build)
#   taskset -c 12,13 bench/deadsweep_shapes.sh 7 1 16 64
#
# SHAPES picks the shapes (default: all of the list below); SEAM_MEBIBYTES
# gives the seam shape sizes of its own (default: the same), for builds whose
# time on it grows with the square of its size.
set -euo pipefail
export LC_ALL=C
runs=${1:-5}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 16 64)
build=${BUILD_DIR:-$(dirname "$0")/../build/release}
deadsweep=$build/deadsweep/deadsweep
read -r -a shapes <<<"${SHAPES:-compiler-like-5 compiler-like-44 chain defined-twice number-prefixes var-repeated seam-new-names real-file-like}"
read -r -a seam_sizes <<<"${SEAM_MEBIBYTES:-${sizes[*]}}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

micros() { echo "${EPOCHREALTIME/./}"; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {  # shape mebibytes: one table row
  local shape=$1 mebibytes=$2 start end
  "$build/bench/make_corpus" "$shape" "$mebibytes" "$work/input"
  local size cat_us=() cp_us=() run_us=()
  size=$(stat -c %s "$work/input")
  for _ in $(seq "$runs"); do
    rm -f "$work/copy"
    start=$(micros)
    cat "$work/input" >"$work/copy"
    end=$(micros)
    cat_us+=($((end - start)))
    rm -f "$work/copy"
    start=$(micros)
    cp "$work/input" "$work/copy"
    end=$(micros)
    cp_us+=($((end - start)))
    cp "$work/input" "$work/file"
    start=$(micros)
    if ! "$deadsweep" "$work/file" >"$work/report" 2>"$work/errors"; then
      echo "$shape $mebibytes MiB: deadsweep failed: $(head -1 "$work/errors")" >&2
      return 1
    fi
    end=$(micros)
    run_us+=($((end - start)))
  done
  local cuts left peak_kib
  cuts=$(grep -c ' was garbage$' "$work/report" || true)
  left=$(stat -c %s "$work/file")
  cp "$work/input" "$work/file"
  /usr/bin/time -f %M -o "$work/peak" "$deadsweep" "$work/file" >/dev/null 2>&1
  peak_kib=$(tail -1 "$work/peak")
  awk -v shape="$shape" -v mib="$mebibytes" -v size="$size" -v left="$left" -v cuts="$cuts" \
    -v run="$(median "${run_us[@]}")" -v cat="$(median "${cat_us[@]}")" -v cp="$(median "${cp_us[@]}")" \
    -v peak="$peak_kib" 'BEGIN {
    printf "%-17s %6s %9d %5.1f %9.4f %8.1f %8.1f %8.1f %8.2f %7.2f\n", shape, mib, cuts,
           100 * (size - left) / size, run / 1e6, size / run, run / cat, run / cp,
           (cuts > 0 ? run / cuts : 0), peak * 1024 / size }'
}

echo "deadsweep, whole process, median of $runs runs; $(nproc) processors usable"
printf "%-17s %6s %9s %5s %9s %8s %8s %8s %8s %7s\n" shape MiB cuts cut% seconds MB/s x_cat x_cp us/cut peak/file
for shape in "${shapes[@]}"; do
  if [ "$shape" = seam-new-names ]; then
    for mebibytes in "${seam_sizes[@]}"; do measure "$shape" "$mebibytes"; done
  else
    for mebibytes in "${sizes[@]}"; do measure "$shape" "$mebibytes"; done
  fi
done
