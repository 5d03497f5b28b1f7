#!/usr/bin/env bash
# Checks the fuzz targets that keep files in a folder of their own: they keep
# it in memory where they can (/dev/shm), else in $TMPDIR; they leave nothing
# there, however their run ends: at the end of its inputs, or stopped by
# SIGINT, SIGTERM or SIGKILL (as scripts/fuzz.sh may end them), or by a Ctrl+C
# that reaches the target's whole process group; and the input that made one
# fail, started by hand, is written to the folder it was started in. Every run
# inherits a descriptor 200 open (a lock that the script starting a target
# holds, say), where the targets hold their folder: theirs replaces it.
#   test_fuzz_folders.sh TARGET_DIR SOURCE_DIR   (TARGET_DIR: build/fuzz/fuzz)
set -uo pipefail
dir=$(cd "$1" && pwd) src=$(cd "$2" && pwd) || exit 1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
exec 200>"$tmp/lock"
bad=0

fail() {
  echo "FAIL: $*"
  bad=1
}

. "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

# Where the targets keep their folders.
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ -x /dev/shm ]; then memory=/dev/shm; else memory=; fi

# The folders of the target numbered $pid, wherever they are.
folders() { ls -d "$TMPDIR"/* /dev/shm/pelura_"$name"_"$pid"_* 2>/dev/null; }
made() { [ -n "$(folders)" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null || [[ $(ps -o stat= -p "$pid") == Z* ]]; }
gone() { [ -z "$(folders)" ]; }

for name in fuzz_settings fuzz_profile; do
  # How the run ends: "runs" (its inputs are done), the signal that stops it,
  # or "group": SIGINT to the group it leads.
  for end in runs INT TERM KILL group; do
    case=$name/$end
    export TMPDIR=$tmp/$name-$end
    mkdir -p "$TMPDIR" "$tmp/corpus-$name-$end"
    lead=() signal=$end group=
    # Leading a group of its own, the target's number is the group's.
    [ "$end" = group ] && lead=(setsid env --default-signal=INT) signal=INT group=-
    # New inputs go to the first corpus folder, never to the seeds.
    runs=-max_total_time=60
    [ "$end" = runs ] && runs=-runs=200
    "${lead[@]}" "$dir/$name" "$runs" "$tmp/corpus-$name-$end" "$src/fuzz/corpus/$name" >"$tmp/log" 2>&1 &
    pid=$!
    if [ "$end" = runs ]; then
      wait "$pid"
      rc=$?
      [ "$rc" = 0 ] && grep -q "^Done 200 runs" "$tmp/log" || fail "$case: run did not end normally (status $rc)"
    else
      until_true made || fail "$case: no folder made"
      where=$(folders)
      [ "${where%/*}" = "${memory:-$TMPDIR}" ] || fail "$case: folder $where not in ${memory:-$TMPDIR}"
      kill -"$signal" -- "$group$pid"
      # libFuzzer's own handler can hang for good when the signal comes while
      # the sanitizer's allocator holds its lock (the handler allocates): the
      # run's script kills such a target (itself, not its group) after its
      # grace time, and so does this one. The folder must be gone all the same.
      if ! until_true ended 2>/dev/null; then
        echo "note: $case: the target did not end on the signal; killed"
        kill -KILL "$pid"
      fi
      # The shell says nothing of a target it killed.
      wait "$pid" 2>/dev/null
    fi
    until_true gone || fail "$case: left $(folders)"
  done

  # A failure found in a run started by hand: an input whose reading takes
  # more memory than libFuzzer allows (as a crash, it writes the input).
  mkdir -p "$tmp/here-$name" "$tmp/found-$name"
  { printf '[s]\r\nk='; head -c 1900000 /dev/zero | tr '\0' a; printf '\r\n'; } >"$tmp/found-$name/big"
  (cd "$tmp/here-$name" && exec "$dir/$name" -malloc_limit_mb=2 -runs=10 -max_len=2000000 "$tmp/found-$name") >"$tmp/log" 2>&1
  written=$(sed -n 's/.*Test unit written to \.\/\(oom-[0-9a-f]*\)$/\1/p' "$tmp/log")
  [ -n "$written" ] && cmp -s "$tmp/here-$name/$written" "$tmp/found-$name/big" ||
    fail "$name by hand: failing input not in the folder it was started in: $(tail -n 3 "$tmp/log")"
done

[ "$bad" = 0 ] && echo "fuzz targets: no folder left behind, failing inputs where they were started"
exit "$bad"
