#!/usr/bin/env bash
# Checks that the fuzz targets that keep files in a folder of their own leave
# nothing in $TMPDIR, however their run ends: at the end of its inputs, or
# stopped by SIGINT, SIGTERM or SIGKILL (as scripts/fuzz.sh may end them), or
# by a Ctrl+C that reaches the target's whole process group.
#   test_fuzz_folders.sh TARGET_DIR SOURCE_DIR   (TARGET_DIR: build/fuzz/fuzz)
set -uo pipefail
dir=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0

fail() {
  echo "FAIL: $*"
  bad=1
}

. "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

made() { [ -n "$(ls -A "$TMPDIR")" ]; }
gone() { [ -z "$(ls -A "$TMPDIR")" ]; }

for name in fuzz_settings fuzz_profile; do
  # How the run ends: "runs" (its inputs are done), the signal that stops it,
  # or "group": SIGINT to the group it leads.
  for end in runs INT TERM KILL group; do
    case=$name/$end
    export TMPDIR=$tmp/$name-$end
    mkdir -p "$TMPDIR" "$tmp/corpus-$name-$end"
    # New inputs go to the first corpus folder, never to the seeds.
    if [ "$end" = runs ]; then
      "$dir/$name" -runs=200 "$tmp/corpus-$name-$end" "$src/fuzz/corpus/$name" >"$tmp/log" 2>&1
      rc=$?
      [ "$rc" = 0 ] && grep -q "^Done 200 runs" "$tmp/log" || fail "$case: run did not end normally (status $rc)"
    else
      lead=() signal=$end group=
      # Leading a group of its own, the target's number is the group's.
      [ "$end" = group ] && lead=(setsid env --default-signal=INT) signal=INT group=-
      "${lead[@]}" "$dir/$name" -max_total_time=60 "$tmp/corpus-$name-$end" "$src/fuzz/corpus/$name" >"$tmp/log" 2>&1 &
      pid=$!
      until_true made || fail "$case: no folder made in TMPDIR"
      kill -"$signal" -- "$group$pid"
      wait "$pid"
    fi
    until_true gone || fail "$case: left $(ls -A "$TMPDIR")"
  done
done

[ "$bad" = 0 ] && echo "fuzz targets: no folder left behind"
exit "$bad"
