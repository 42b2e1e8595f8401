#!/usr/bin/env bash
# The manual pages render without a warning: mandoc's lint where it is
# installed, man's own warnings otherwise.
set -euo pipefail
status=0
for page in "$1"/*.1; do
  if command -v mandoc > /dev/null; then
    out=$(mandoc -T lint -W warning "$page" 2>&1 || true)
  else
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null || true)
  fi
  if [ -n "$out" ]; then
    echo "$page:"
    echo "$out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "manual pages render cleanly"
exit $status
