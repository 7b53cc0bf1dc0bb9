#!/usr/bin/env bash
# Runs every fuzz target for a bounded time.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS] [BUILD_DIR]
#
# SECONDS per target (default 60). BUILD_DIR is a build configured with
# clang and -DTARNIVO_FUZZ=ON (default: build-fuzz); the targets are built
# there if needed. New inputs go to a scratch corpus seeded from
# tests/fuzz/corpus; an input that breaks a property or crashes is copied
# to FUZZ_ARTIFACTS (default BUILD_DIR/fuzz-artifacts) and the script
# fails. Keep such an input as a regression case in tests/fuzz/corpus.
set -euo pipefail

seconds=${1:-60}
build=${2:-build-fuzz}
here=$(cd "$(dirname "$0")" && pwd)
artifacts=${FUZZ_ARTIFACTS:-$build/fuzz-artifacts}
targets="genotype project section compute import"

for name in $targets; do
  if [ ! -x "$build/tests/fuzz/fuzz_$name" ] || [ -n "${FUZZ_REBUILD:-}" ]; then
    cmake --build "$build" --target "fuzz_$name" -j"${FUZZ_BUILD_JOBS:-2}"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnivo-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

status=0
for name in $targets; do
  mkdir -p "$work/$name" "$work/tmp-$name"
  dict=""
  [ -f "$here/$name.dict" ] && dict="-dict=$here/$name.dict"
  echo "== fuzz_$name for ${seconds}s"
  if TMPDIR="$work/tmp-$name" "$build/tests/fuzz/fuzz_$name" \
       -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$name-" $dict \
       "$work/$name" "$here/corpus/$name" >"$work/$name.log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb" "$work/$name.log" || true
  else
    status=1
    echo "!! fuzz_$name failed; last lines of its log:"
    tail -n 60 "$work/$name.log"
    for f in "$artifacts/$name-"*; do
      [ -f "$f" ] || continue
      echo "-- input $f (hex):"
      od -A d -t x1 "$f" | head -n 40
    done
  fi
done
exit $status
