#!/usr/bin/env bash
# Usage: scripts/fuzz-all.sh SECONDS
# Runs every fuzz target (one per folder of fuzz/corpus/) for SECONDS seconds with scripts/fuzz.sh and
# fails if any of them finds something. Each run's log goes to build-fuzz/findings/TARGET/log.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz-all.sh SECONDS}

status=0
for dir in fuzz/corpus/*/; do
  target=$(basename "$dir")
  log=build-fuzz/findings/$target/log.txt
  mkdir -p "$(dirname "$log")"
  if scripts/fuzz.sh "$target" "$seconds" >"$log" 2>&1; then
    echo "fuzz_$target: no finding in $seconds s ($(grep -o 'number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "fuzz_$target: FINDING, see $log and the crash-*, timeout-* or oom-* file next to it" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
