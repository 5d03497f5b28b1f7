#!/usr/bin/env bash
# Runs every fuzz target from build/fuzz for RUNS inputs (default 20000), starting
# from its seed corpus in fuzz/corpus/<target>/. For a long run: scripts/fuzz.sh 0
# runs until stopped. New inputs go to a scratch folder, never into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}
shopt -s nullglob
for t in build/fuzz/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  work=$(mktemp -d)
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  if [ "$runs" = 0 ]; then limit=(); else limit=(-runs="$runs"); fi
  echo "fuzz: $name"
  "$t" "${limit[@]}" -seed=1 -max_len=70000 -print_final_stats=0 "$work" $seeds 2>"$work.log" \
    || { tail -n 60 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzz: all targets passed"
