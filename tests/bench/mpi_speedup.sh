#!/usr/bin/env bash
# tarnivo-mpi on 2 processes against 1 process on a project with one stream
# per row, beside two independent 1-process jobs at once (what the machine
# gives two processes): ROUNDS rounds (default 3), the three kinds of run
# alternating within each round, then the medians, the 2-process speed-up,
# the machine's bound (twice the work of one job in the time of the pair)
# and the ratio of the two. A benchmark, not a test: figures only.
#   tests/bench/mpi_speedup.sh BUILD_DIR [ROUNDS] [SIZE] [PERMUTATIONS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
ROUNDS=${2:-3}
SIZE=${3:-40}
PERMUTATIONS=${4:-600}
CLI=$BUILD/tarnivo-cli
MPI=$BUILD/tarnivo-mpi
MPIRUN="mpirun --oversubscribe --allow-run-as-root"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cp "$ROOT/examples/example.txt" example.txt
"$CLI" new example.txt fresh.tnv --lines "$SIZE" --columns "$SIZE" \
  --permutations "$PERMUTATIONS" --seed 5 --streams rows --force > /dev/null
"$CLI" compute fresh.tnv --threads 1 > /dev/null 2>&1 &&
  cp fresh.tnv expected.tnv
"$CLI" new example.txt fresh.tnv --lines "$SIZE" --columns "$SIZE" \
  --permutations "$PERMUTATIONS" --seed 5 --streams rows --force > /dev/null

seconds() { date +%s.%N; }
# One job of N processes on a fresh copy; prints its wall time.
job() {
  cp fresh.tnv "$2"
  local start end
  start=$(seconds)
  $MPIRUN -np "$1" "$MPI" "$2" > /dev/null 2> "$2.log"
  end=$(seconds)
  cmp -s "$2" expected.tnv || { echo "$2: not the map of tarnivo-cli" >&2; exit 1; }
  echo "$end - $start" | bc
}
pair() {
  cp fresh.tnv a.tnv
  cp fresh.tnv b.tnv
  local start end
  start=$(seconds)
  $MPIRUN -np 1 "$MPI" a.tnv > /dev/null 2> a.log &
  local first=$!
  $MPIRUN -np 1 "$MPI" b.tnv > /dev/null 2> b.log
  wait "$first"
  end=$(seconds)
  cmp -s a.tnv expected.tnv && cmp -s b.tnv expected.tnv ||
    { echo "pair: not the map of tarnivo-cli" >&2; exit 1; }
  echo "$end - $start" | bc
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

ones=() twos=() pairs=()
for round in $(seq 1 "$ROUNDS"); do
  ones+=("$(job 1 one.tnv)")
  twos+=("$(job 2 two.tnv)")
  pairs+=("$(pair)")
  echo "round $round: 1 process ${ones[-1]} s, 2 processes ${twos[-1]} s," \
       "two 1-process jobs at once ${pairs[-1]} s"
done
one=$(median "${ones[@]}")
two=$(median "${twos[@]}")
both=$(median "${pairs[@]}")
speedup=$(echo "scale=3; $one / $two" | bc)
bound=$(echo "scale=3; 2 * $one / $both" | bc)
ratio=$(echo "scale=3; $speedup / $bound" | bc)
echo "grid $SIZE x $SIZE, $PERMUTATIONS permutations, medians of $ROUNDS:"
echo "  1 process $one s, 2 processes $two s, two 1-process jobs at once $both s"
echo "  speed-up of 2 processes $speedup, the machine's bound $bound, ratio $ratio"
