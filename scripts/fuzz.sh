#!/usr/bin/env bash
# Runs every fuzz target from build/fuzz for RUNS inputs (default 20000), starting
# from its seed corpus in fuzz/corpus/<target>/. For a long run: scripts/fuzz.sh 0
# runs until stopped. New inputs go to a scratch folder, never into the tree.
# When a target fails, its log and the input that failed it are kept in
# build/fuzz/failures/<target>/ and the script says where.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}
shopt -s nullglob
for t in build/fuzz/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  work=$(mktemp -d)
  keep=build/fuzz/failures/$name
  rm -rf "$keep"
  mkdir -p "$keep"
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  if [ "$runs" = 0 ]; then limit=(); else limit=(-runs="$runs"); fi
  echo "fuzz: $name"
  if ! "$t" "${limit[@]}" -seed=1 -max_len=70000 -print_final_stats=0 \
      -artifact_prefix="$keep/" "$work" $seeds 2>"$keep/log"; then
    tail -n 60 "$keep/log"
    echo "fuzz: $name failed; log and failing input kept in $keep"
    rm -rf "$work"
    exit 1
  fi
  # A sanitizer report is a failure even if the target went on.
  if grep -q "runtime error:\|ERROR: AddressSanitizer\|ERROR: libFuzzer" "$keep/log"; then
    tail -n 60 "$keep/log"
    echo "fuzz: $name reported an error; log kept in $keep"
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work" "$keep"
done
rmdir build/fuzz/failures 2>/dev/null || true
echo "fuzz: all targets passed"
