#!/usr/bin/env bash
# Runs a built program and its model (the same program with the slow model's
# passes) on a copy of each file, at the same path, and compares what they
# leave: the file, standard output, standard error and the exit status.
#   tools/compare_with_models.sh deadsweep FILE...   (needs a build with the tests)
#   BUILD_DIR=build/dev TIMEOUT=600 tools/compare_with_models.sh symshrink FILE...
# The model restarts after every cut, so give it small or medium files; a
# file the model does not finish within TIMEOUT seconds is reported and skipped.
set -uo pipefail
program=${1:?program: deadsweep or symshrink}
shift
build=${BUILD_DIR:-$(dirname "$0")/../build/release}
timeout=${TIMEOUT:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # run WHICH BINARY FILE: leaves WHICH.file, WHICH.out, WHICH.err, WHICH.status
  cp "$3" "$work/input"
  timeout "$timeout" "$2" "$work/input" > "$work/$1.out" 2> "$work/$1.err"
  echo $? > "$work/$1.status"
  mv "$work/input" "$work/$1.file"
}

same=0 differ=0 skipped=0
for f in "$@"; do
  run fast "$build/$program/$program" "$f"
  run model "$build/tests/models/${program}_model" "$f"
  if [ "$(cat "$work/model.status")" = 124 ]; then
    echo "skipped (the model took over ${timeout}s): $f"
    skipped=$((skipped + 1))
    continue
  fi
  diffs=""
  for part in file out err status; do
    cmp -s "$work/fast.$part" "$work/model.$part" || diffs+=" $part"
  done
  if [ -n "$diffs" ]; then
    echo "DIFFERS in$diffs: $f"
    differ=$((differ + 1))
  else
    same=$((same + 1))
  fi
done
echo "$program: $same the same, $differ different, $skipped skipped"
[ "$differ" = 0 ]
