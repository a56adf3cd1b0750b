#!/usr/bin/env bash
# Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ if needed and runs fuzz_TARGET for SECONDS seconds on a scratch copy of its seed corpus
# fuzz/corpus/TARGET/, so that the run adds nothing to the repository. Exits non-zero on a finding; the
# input that caused it is kept in build-fuzz/findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || [ ! -d "fuzz/corpus/$1" ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(ls fuzz/corpus | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

scripts/install-deps.sh --fuzz
build=build-fuzz
cmake -S . -B "$build" -DTARVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "fuzz/corpus/$target"/* "$work/"
findings="$build/findings/$target"
mkdir -p "$findings"

# A finding is a crash, a sanitizer report, a broken promise of the target, a single input that runs
# longer than 10 s, or memory beyond 2 GB (also one allocation beyond it).
options=(-max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048
  -print_final_stats=1 -artifact_prefix="$findings/")
if [ -f "fuzz/$target.dict" ]; then
  options+=(-dict="fuzz/$target.dict")
fi
"$build/fuzz/fuzz_$target" "${options[@]}" "$@" "$work"
