#!/usr/bin/env bash
# Checks scripts/fuzz.sh with stand-ins for the libFuzzer targets: shell
# scripts that take the same flags, note each start, and pass, crash, report
# undefined behaviour or keep running as their names say.
#   test_fuzz_script.sh SOURCE_DIR
set -uo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export RECORD=$tmp/record
bad=0

fail() {
  echo "FAIL: $*"
  echo "--- output:"
  cat "$tmp/out"
  bad=1
}

# One folder of stand-ins per case.
targets() {
  local d=$tmp/$1/fuzz
  shift
  mkdir -p "$d"
  local n
  for n; do
    cat >"$d/$n" <<'TARGET'
#!/usr/bin/env bash
name=${0##*/} runs= time= prefix=
for a; do
  case $a in
    -runs=*) runs=${a#*=} ;;
    -max_total_time=*) time=${a#*=} ;;
    -artifact_prefix=*) prefix=${a#*=} ;;
  esac
done
echo "$name ${runs:+runs=$runs}${time:+time=$time}" >>"$RECORD"
case $name in
  *crash)
    printf 'boom' >"${prefix}crash-1"
    echo "==1==ERROR: AddressSanitizer: heap-use-after-free"
    exit 1 ;;
  *ubsan)
    echo "x.cpp:1:1: runtime error: signed integer overflow"
    exit 0 ;;
  *slow) runs= time=100 ;;
  *stuck)
    # Stops on nothing but SIGKILL.
    trap 'echo "$name told" >>"$RECORD"' TERM
    trap '' INT
    while :; do sleep 0.05; done ;;
esac
if [ -n "$runs" ]; then
  echo "stat::number_of_executed_units: $runs"
  exit 0
fi
trap 'echo "==1== libFuzzer: run interrupted; exiting"; echo "stat::number_of_executed_units: 3"; exit 72' TERM INT
# A turn is a few tenths of a second here, whatever its bound.
for ((i = 0; i < (time > 1 ? time * 20 : 4); i++)); do sleep 0.05; done
echo "stat::number_of_executed_units: 10"
exit 0
TARGET
    chmod +x "$d/$n"
  done
  echo "$d"
}

starts() { grep -c "^$1 " "$RECORD" 2>/dev/null; }

# Whether each target named has started at least as often as the number
# after it: started fuzz_a 2 fuzz_b 1 ...
started() {
  while [ $# -gt 0 ]; do
    [ "$(starts "$1")" -ge "$2" ] || return 1
    shift 2
  done
}

# Polls (at most 20 s) until the command succeeds.
until_true() {
  local i
  for ((i = 0; i < 400; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Starts a run (target folder, slots, RUNS) in the background, where SIGINT
# reaches it as from a terminal (a background job's SIGINT is otherwise
# ignored); once the targets have started as often as the rest of the
# arguments say (as for started), stops it with SIGINT; rc is its status.
interrupted_run() {
  local dir=$1 jobs=$2 runs=$3 pid
  shift 3
  : >"$RECORD"
  env --default-signal=INT FUZZ_TARGET_DIR="$dir" FUZZ_JOBS="$jobs" FUZZ_TURN=1 \
    bash "$src/scripts/fuzz.sh" "$runs" >"$tmp/out" 2>&1 &
  pid=$!
  until_true started "$@" || fail "$dir: targets did not start as awaited: $(tr '\n' ';' <"$RECORD")"
  kill -INT "$pid"
  wait "$pid"
  rc=$?
}

# Short run, every target passes; a stale failure of an earlier run is gone.
dir=$(targets pass fuzz_a fuzz_b)
mkdir -p "$tmp/pass/failures/fuzz_a"
: >"$RECORD"
FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "short run that passed: status $rc"
grep -q "all targets passed" "$tmp/out" || fail "short run that passed: no summary"
[ "$(sort "$RECORD")" = "$(printf 'fuzz_a runs=7\nfuzz_b runs=7')" ] || fail "short run: targets run $(cat "$RECORD")"
[ ! -e "$tmp/pass/failures" ] || fail "short run that passed: failures folder left"

# Short run where one target crashes and one reports undefined behaviour.
dir=$(targets faults fuzz_crash fuzz_good fuzz_ubsan)
FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
keep=$tmp/faults/failures
[ "$rc" = 1 ] || fail "short run with faults: status $rc"
[ "$(cat "$keep/fuzz_crash/crash-1" 2>/dev/null)" = boom ] || fail "crashing input not kept"
grep -q "heap-use-after-free" "$keep/fuzz_crash/log" 2>/dev/null || fail "crash log not kept"
grep -q "runtime error" "$keep/fuzz_ubsan/log" 2>/dev/null || fail "undefined-behaviour log not kept"
[ ! -e "$keep/fuzz_good" ] || fail "passing target kept as failed"
grep -q "fuzz_crash failed; log and failing input kept in $keep/fuzz_crash" "$tmp/out" || fail "crash not reported"
grep -q "fuzz_ubsan failed (status 0); log kept in $keep/fuzz_ubsan" "$tmp/out" || fail "undefined behaviour not reported"

# Long run: three targets in two slots take turns and come round again;
# SIGINT ends it as a success that says what ran.
dir=$(targets long fuzz_a fuzz_b fuzz_c)
interrupted_run "$dir" 2 0 fuzz_c 1 fuzz_a 2
[ "$rc" = 0 ] || fail "long run stopped: status $rc"
grep -q "time=1" "$RECORD" || fail "long run: turns not bounded"
grep -q "stopped after" "$tmp/out" || fail "long run stopped: no summary"
for n in fuzz_a fuzz_b fuzz_c; do
  grep -Eq "^fuzz: +$n +[1-9][0-9]* turn\(s\), +[1-9][0-9]* inputs, (passed|stopped)" "$tmp/out" ||
    fail "long run: $n missing from the summary"
done
! grep -q "failed" "$tmp/out" || fail "long run stopped: reported a failure"
[ ! -e "$tmp/long/failures" ] || fail "long run stopped: failures folder left"

# Long run with a crashing target: kept and reported, not run again, while
# the other goes on.
dir=$(targets longfault fuzz_crash fuzz_good)
interrupted_run "$dir" 2 0 fuzz_good 2
[ "$rc" = 1 ] || fail "long run with a fault: status $rc"
[ "$(starts fuzz_crash)" = 1 ] || fail "long run: failed target run again"
[ -e "$tmp/longfault/failures/fuzz_crash/crash-1" ] || fail "long run: crashing input not kept"
grep -Eq "^fuzz: +fuzz_crash .*failed; log and failing input kept" "$tmp/out" || fail "long run: failure not summed up"

# A short run stopped early did not pass.
dir=$(targets stopped fuzz_a fuzz_slow)
interrupted_run "$dir" 2 7 fuzz_slow 1
[ "$rc" = 130 ] || fail "stopped short run: status $rc"
grep -Eq "^fuzz: +fuzz_slow .*stopped" "$tmp/out" || fail "stopped short run: no summary"
! grep -q "failed\|all targets passed" "$tmp/out" || fail "stopped short run: reported as failed or passed"

# Targets that do not stop when told: a second SIGINT kills them, and the run
# ends with what ran. Targets ended by a signal together leave the shell's job
# list before their wait; each is still judged.
dir=$(targets stuck fuzz_a_stuck fuzz_b_stuck fuzz_c_stuck)
: >"$RECORD"
# A group of its own, so that whatever is left can be ended with it.
setsid env --default-signal=INT FUZZ_TARGET_DIR="$dir" FUZZ_JOBS=3 FUZZ_TURN=1 \
  bash "$src/scripts/fuzz.sh" 0 >"$tmp/out" 2>&1 &
pid=$!
until_true started fuzz_a_stuck 1 fuzz_b_stuck 1 fuzz_c_stuck 1 || fail "stuck: targets did not start"
kill -INT "$pid"
until_true eval '[ "$(grep -c "_stuck told" "$RECORD")" = 3 ]' || fail "stuck: targets not told to stop"
kill -INT "$pid"
if until_true eval '! kill -0 "$pid" 2>/dev/null'; then
  wait "$pid"
  rc=$?
  [ "$rc" = 0 ] || fail "stuck: status $rc"
  for n in fuzz_a_stuck fuzz_b_stuck fuzz_c_stuck; do
    grep -Eq "^fuzz: +$n +1 turn\(s\), .*stopped" "$tmp/out" || fail "stuck: $n missing from the summary"
  done
else
  fail "stuck: a second SIGINT did not end the run"
  kill -KILL -- -"$pid"
fi

# No targets at all is no pass.
mkdir -p "$tmp/none/fuzz"
FUZZ_TARGET_DIR=$tmp/none/fuzz bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "no targets: status $rc"

[ "$bad" = 0 ] && echo "fuzz.sh: all checks passed"
exit "$bad"
