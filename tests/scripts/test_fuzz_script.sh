#!/usr/bin/env bash
# Checks scripts/fuzz.sh with stand-ins for the libFuzzer targets: shell
# scripts that take the same flags, note each start, grow their corpus, print
# progress lines, and pass, crash (at once, or when told to stop), report
# undefined behaviour, are interrupted or keep running as their names say.
#   test_fuzz_script.sh SOURCE_DIR
set -uo pipefail
src=$1
tmp=$(mktemp -d)
export RECORD=$tmp/record
# The runs' scratch folders, which must be gone once a run has ended.
export TMPDIR=$tmp/tmp
mkdir -p "$TMPDIR"
bad=0

leave() {
  local pid
  # Stand-ins that a failed case left running.
  for pid in $(running); do kill -KILL "$pid"; done
  rm -rf "$tmp"
}
trap leave EXIT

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
name=${0##*/} runs= time= prefix= corpus=
for a; do
  case $a in
    -runs=*) runs=${a#*=} ;;
    -max_total_time=*) time=${a#*=} ;;
    -artifact_prefix=*) prefix=${a#*=} ;;
    -*) ;;
    *) corpus=${corpus:-$a} ;;
  esac
done
echo $$ >>"${RECORD%/*}/pids"
# Which corpus it grows, and how many inputs that held when it started.
found=("$corpus"/*)
[ -e "${found[0]}" ] || found=()
echo "$name $corpus ${#found[@]}" >>"$RECORD.corpus"
echo "$name ${runs:+runs=$runs}${time:+time=$time}" >>"$RECORD"
printf 'new input' >"$corpus/input-$$"
echo "#2	INITED cov: 1 ft: 1 corp: 1/1b exec/s: 0 rss: 30Mb"
crash() {
  printf 'boom' >"${prefix}crash-1"
  echo "==1==ERROR: AddressSanitizer: heap-use-after-free"
  echo "$name" >>"$RECORD.crashed"
  exit 1
}
case $name in
  *crash) crash ;;
  *crashonstop)
    trap crash TERM INT
    while :; do sleep 0.05; done ;;
  *signals)
    # Notes each stop signal, and stops a little after the first.
    trap 'echo "$name INT" >>"$RECORD.signals"' INT
    trap 'echo "$name TERM" >>"$RECORD.signals"' TERM
    : >"$RECORD.listening"
    until [ -s "$RECORD.signals" ]; do sleep 0.05; done
    sleep 0.3
    echo "==1== libFuzzer: run interrupted; exiting"
    exit 72 ;;
  *reporting)
    # A fault report ($REPORT its first line) that takes a while, as a
    # sanitizer's does, before the input is written; stopped before that, it
    # ends as libFuzzer does, without the input.
    trap 'echo "==1== libFuzzer: run interrupted; exiting"; exit 72' TERM INT
    echo "$REPORT"
    : >"$RECORD.reporting"
    for ((i = 0; i < 10; i++)); do sleep 0.05; done
    crash ;;
  *ubsan)
    echo "x.cpp:1:1: runtime error: signed integer overflow"
    exit 0 ;;
  *slow) runs= time=100 ;;
  *fds)
    # The descriptors it was started with, and bash's own (255) on this script.
    ls "/proc/$$/fd" >"$RECORD.fds" ;;
  *interrupted)
    # As when a stop reached the target but not the script.
    echo "#5	pulse  cov: 1 ft: 1 corp: 1/1b exec/s: 0 rss: 30Mb"
    echo "==1== libFuzzer: run interrupted; exiting"
    echo "stat::number_of_executed_units: 6"
    exit 72 ;;
  *stuck)
    # Stops on nothing but SIGKILL, and prints no final count.
    trap 'echo "$name told" >>"$RECORD"' TERM
    trap '' INT
    echo "#5	pulse  cov: 1 ft: 1 corp: 1/1b exec/s: 0 rss: 30Mb"
    while :; do sleep 0.05; done ;;
esac
if [ -n "$runs" ]; then
  echo "stat::number_of_executed_units: $runs"
  exit 0
fi
# Until its handlers are set, a stop signal ends it (as LATE_START says).
sleep "${LATE_START:-0}"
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

. "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

# Starts a run (target folder, slots, RUNS) in the background, where SIGINT
# reaches it as from a terminal (a background job's SIGINT is otherwise
# ignored), as the leader of a process group of its own (as a terminal's
# foreground job is); pid is its number, and its group's.
run_in_group() {
  local dir=$1 jobs=$2 runs=$3
  setsid env --default-signal=INT FUZZ_TARGET_DIR="$dir" FUZZ_JOBS="$jobs" FUZZ_TURN=1 \
    bash "$src/scripts/fuzz.sh" "$runs" >"$tmp/out" 2>&1 &
  pid=$!
}

# The stand-ins still running.
running() {
  local p
  for p in $(cat "$tmp/pids" 2>/dev/null); do
    grep -qsF "$tmp" "/proc/$p/cmdline" && echo "$p"
  done
}

# Whether nothing of a run is left: no stand-in, no scratch folder.
all_gone() { [ -z "$(running)" ] && [ -z "$(ls -A "$TMPDIR")" ]; }

# Waits (at most 20 s) for the run that is group $pid to end; rc is its status.
run_ends() {
  if ! until_true eval '! kill -0 "$pid" 2>/dev/null'; then
    fail "$1: run did not end when stopped"
    kill -KILL "$pid"
  fi
  wait "$pid"
  rc=$?
}

# Starts a run as run_in_group does; once the targets have started as often
# as the rest of the arguments say (as for started), stops it with SIGINT; rc
# is its status.
interrupted_run() {
  local dir=$1 jobs=$2 runs=$3
  shift 3
  : >"$RECORD"
  run_in_group "$dir" "$jobs" "$runs"
  until_true started "$@" || fail "$dir: targets did not start as awaited: $(tr '\n' ';' <"$RECORD")"
  kill -INT "$pid"
  run_ends "$dir"
}

# Short run, every target passes; a failure kept by an earlier run stays,
# is named at the start, and its target still runs. Its corpus is scratch.
dir=$(targets pass fuzz_a fuzz_b)
mkdir -p "$tmp/pass/failures/fuzz_a"
printf 'old' >"$tmp/pass/failures/fuzz_a/crash-0"
: >"$RECORD"
FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "short run that passed: status $rc"
grep -q "all targets passed" "$tmp/out" || fail "short run that passed: no summary"
[ "$(sort "$RECORD")" = "$(printf 'fuzz_a runs=7\nfuzz_b runs=7')" ] || fail "short run: targets run $(cat "$RECORD")"
[ "$(head -n 2 "$tmp/out")" = "$(printf 'fuzz: failures kept from earlier runs, until removed:\nfuzz:   %s' "$tmp/pass/failures/fuzz_a")" ] ||
  fail "short run: kept failure not named at the start"
[ "$(cat "$tmp/pass/failures/fuzz_a/crash-0" 2>/dev/null)" = old ] || fail "short run: kept failure removed"
[ ! -e "$tmp/pass/corpus" ] || fail "short run: its corpus kept"

# Short run where one target crashes and one reports undefined behaviour; a
# failure kept before stays beside the new one.
dir=$(targets faults fuzz_crash fuzz_good fuzz_ubsan)
keep=$tmp/faults/failures
mkdir -p "$keep/fuzz_crash"
printf 'old' >"$keep/fuzz_crash/crash-0"
FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "short run with faults: status $rc"
[ "$(cat "$keep/fuzz_crash/crash-1" 2>/dev/null)" = boom ] || fail "crashing input not kept"
[ "$(cat "$keep/fuzz_crash/crash-0" 2>/dev/null)" = old ] || fail "earlier failure not kept"
grep -q "heap-use-after-free" "$keep"/fuzz_crash/log-* 2>/dev/null || fail "crash log not kept"
grep -q "runtime error" "$keep"/fuzz_ubsan/log-* 2>/dev/null || fail "undefined-behaviour log not kept"
[ ! -e "$keep/fuzz_good" ] || fail "passing target kept as failed"
grep -Eq "fuzz_crash failed \(status 1\); its log and failing input kept in $keep/fuzz_crash: log-[0-9-]+ crash-1$" "$tmp/out" ||
  fail "crash not reported"
grep -Eq "fuzz_ubsan failed \(status 0\); its log kept in $keep/fuzz_ubsan: log-[0-9-]+$" "$tmp/out" || fail "undefined behaviour not reported"

# Descriptors the run inherits (a lock held on 200, say, and whatever its
# starter left open) are not passed on to the targets.
dir=$(targets fds fuzz_fds)
(exec 200>"$tmp/lock" && FUZZ_TARGET_DIR=$dir bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1)
rc=$?
[ "$rc" = 0 ] || fail "inherited descriptors: status $rc"
[ "$(grep -vx 255 "$RECORD.fds" 2>/dev/null | tr '\n' ' ')" = "0 1 2 " ] ||
  fail "inherited descriptors: a target had $(tr '\n' ' ' <"$RECORD.fds")"

# Long run: three targets in two slots take turns and come round again;
# SIGINT ends it as a success that says what ran. What the turns found is
# kept, and the next long run goes on from it.
dir=$(targets long fuzz_a fuzz_b fuzz_c)
interrupted_run "$dir" 2 0 fuzz_c 1 fuzz_a 2
[ "$rc" = 0 ] || fail "long run stopped: status $rc"
grep -q "time=1" "$RECORD" || fail "long run: turns not bounded"
grep -q "stopped after" "$tmp/out" || fail "long run stopped: no summary"
for n in fuzz_a fuzz_b fuzz_c; do
  grep -Eq "^fuzz: +$n +[1-9][0-9]* turn\(s\), +[1-9][0-9]* inputs, (passed|stopped)" "$tmp/out" ||
    fail "long run: $n missing from the summary"
  [ -n "$(ls -A "$tmp/long/corpus/$n" 2>/dev/null)" ] || fail "long run: $n's corpus not kept"
done
! grep -q "failed" "$tmp/out" || fail "long run stopped: reported a failure"
[ ! -e "$tmp/long/failures" ] || fail "long run stopped: failures folder left"
: >"$RECORD.corpus"
interrupted_run "$dir" 2 0 fuzz_a 1
grep -Eq "^fuzz_a $tmp/long/corpus/fuzz_a [1-9]" "$RECORD.corpus" ||
  fail "next long run: not started from the kept corpus: $(cat "$RECORD.corpus")"

# Long run with a crashing target: kept and reported, not run again, while
# the other goes on.
dir=$(targets longfault fuzz_crash fuzz_good)
interrupted_run "$dir" 2 0 fuzz_good 2
[ "$rc" = 1 ] || fail "long run with a fault: status $rc"
[ "$(starts fuzz_crash)" = 1 ] || fail "long run: failed target run again"
[ -e "$tmp/longfault/failures/fuzz_crash/crash-1" ] || fail "long run: crashing input not kept"
grep -Eq "^fuzz: +fuzz_crash .*failed \(status 1\); its log and failing input kept" "$tmp/out" || fail "long run: failure not summed up"

# A short run stopped early did not pass.
dir=$(targets stopped fuzz_a fuzz_slow)
interrupted_run "$dir" 2 7 fuzz_slow 1
[ "$rc" = 130 ] || fail "stopped short run: status $rc"
grep -Eq "^fuzz: +fuzz_slow .*stopped" "$tmp/out" || fail "stopped short run: no summary"
! grep -q "failed\|all targets passed" "$tmp/out" || fail "stopped short run: reported as failed or passed"

# A target that libFuzzer says was interrupted (exit status 72) did not fail:
# the run stops as if it had been told.
dir=$(targets interrupted fuzz_interrupted fuzz_slow)
: >"$RECORD"
FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 130 ] || fail "interrupted target: status $rc"
grep -Eq "^fuzz: +fuzz_interrupted +1 turn\(s\), +6 inputs, stopped$" "$tmp/out" || fail "interrupted target: not stopped"
grep -Eq "^fuzz: +fuzz_slow .*stopped$" "$tmp/out" || fail "interrupted target: the other not stopped"
! grep -q "failed" "$tmp/out" || fail "interrupted target: reported a failure"
[ ! -e "$tmp/interrupted/failures" ] || fail "interrupted target: kept as a failure"

# Whether the run started by run_in_group is in the runner (fuzz.py), past
# the env that starts it.
runner_there() {
  local args
  mapfile -d '' args 2>/dev/null <"/proc/$pid/cmdline"
  [[ ${args[0]-} != env && " ${args[*]} " = *fuzz.py* ]]
}

# Ctrl+C at the terminal, to the run's whole group: pressed as the run
# starts (Python not yet ready for it), and at moments while it starts
# targets, as twelve of them take turns in three slots, one crashing when its
# turn comes; a target told to stop in its first tenth of a second ends of
# the signal. Each time the run stops with its summary and the status of a
# stopped long run, every target is stopped, not failed, nothing of the run
# is left, and a crash that happened is kept.
dir=$(targets moments fuzz_01 fuzz_02 fuzz_03 fuzz_04 fuzz_05 fuzz_06 fuzz_07 fuzz_08 fuzz_09 fuzz_10 fuzz_11 fuzz_12_crash)
keep=$tmp/moments/failures/fuzz_12_crash
# When: at the runner's start, or a tenth of a second later (it may still
# be starting), or so many seconds after the first target has started.
for when in start start+0.1 0 0.03 0.06 0.1 0.15 0.2 0.3 0.4 0.5 0.7; do
  case="Ctrl+C at $when"
  rm -rf "$tmp/moments/failures"
  : >"$RECORD"
  : >"$RECORD.crashed"
  LATE_START=0.1 run_in_group "$dir" 3 0
  case $when in
    start*)
      # From the moment the runner is there, before it has taken a signal.
      for ((i = 0; i < 1000000; i++)); do
        runner_there && break
      done
      [ "$when" = start ] || sleep "${when#start+}" ;;
    *)
      until_true eval '[ -s "$RECORD" ]'
      sleep "$when" ;;
  esac
  kill -INT -- -"$pid"
  run_ends "$case"
  until_true all_gone || fail "$case: left stand-ins $(running), scratch $(ls -A "$TMPDIR")"
  grep -q "^fuzz: stopped after" "$tmp/out" || fail "$case: no summary"
  # Stopped before its first target, the run starts none.
  [ "$when" != start ] || [ ! -s "$RECORD" ] || fail "$case: targets started: $(tr '\n' ';' <"$RECORD")"
  if [ -e "$keep/crash-1" ]; then
    [ "$rc" = 1 ] || fail "$case: crash kept, status $rc"
    grep -Eq "^fuzz: +fuzz_12_crash .*failed \(status 1\); its log and failing input kept in $keep: log-" "$tmp/out" ||
      fail "$case: kept crash not summed up"
  else
    [ ! -s "$RECORD.crashed" ] || fail "$case: crashing input lost"
    [ "$rc" = 0 ] || fail "$case: status $rc"
    [ ! -e "$tmp/moments/failures" ] || fail "$case: failures kept: $(ls -R "$tmp/moments/failures")"
  fi
  ! grep -v fuzz_12_crash "$tmp/out" | grep -q failed || fail "$case: a target failed"
done

# The output piped to a reader that Ctrl+C ends too (fuzz.sh 0 | tee log), or
# that has ended before (head): writes to the closed pipe end nothing; a stop
# still stops and judges every target, and a crash found as they stop is kept.
cat >"$tmp/piped.sh" <<'PIPED'
{ bash "$SRC/scripts/fuzz.sh" 0; echo $? >"$STATUS"; } 2>&1 | "$@"
PIPED
dir=$(targets piped fuzz_a fuzz_b_crashonstop)
for reader in "tee $tmp/piped/log" "head -n 1"; do
  case="piped through ${reader%% *}"
  rm -rf "$tmp/piped/failures" "$tmp/status"
  : >"$RECORD"
  SRC=$src STATUS=$tmp/status FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 FUZZ_TURN=1 \
    setsid env --default-signal=INT bash "$tmp/piped.sh" $reader >/dev/null 2>&1 &
  pid=$!
  # head has gone by the second turn.
  until_true started fuzz_a 3 fuzz_b_crashonstop 1 || fail "$case: targets did not start: $(tr '\n' ';' <"$RECORD")"
  kill -INT -- -"$pid"
  run_ends "$case"
  until_true all_gone || fail "$case: left stand-ins $(running), scratch $(ls -A "$TMPDIR")"
  [ "$(cat "$tmp/status" 2>/dev/null)" = 1 ] || fail "$case: status $(cat "$tmp/status" 2>/dev/null)"
  [ "$(cat "$tmp/piped/failures/fuzz_b_crashonstop/crash-1" 2>/dev/null)" = boom ] || fail "$case: crash on stop lost"
  [ -n "$(ls -A "$tmp/piped/corpus/fuzz_a" 2>/dev/null)" ] || fail "$case: corpus not kept"
done
[ "$(head -n 1 "$tmp/piped/log")" = "fuzz: fuzz_a turn 1 passed (10 inputs so far)" ] ||
  fail "piped through tee: its output: $(cat "$tmp/piped/log")"

# Ctrl+C just after a target has begun its fault report: the target is let
# end on its own, and the input it then writes is kept; past the grace time
# it is killed, and only its log is kept. Each row: FUZZ_GRACE, the report's
# first line, what is kept.
dir=$(targets reporting fuzz_reporting)
keep=$tmp/reporting/failures/fuzz_reporting
while IFS='|' read -r grace report kept; do
  case="stopped while reporting \"$report\", grace $grace"
  rm -rf "$tmp/reporting/failures" "$RECORD.reporting"
  REPORT=$report FUZZ_GRACE=$grace run_in_group "$dir" 1 0
  until_true test -e "$RECORD.reporting" || fail "$case: no report begun"
  kill -INT -- -"$pid"
  run_ends "$case"
  [ "$rc" = 1 ] || fail "$case: status $rc"
  if [ "$kept" = input ]; then
    [ "$(cat "$keep/crash-1" 2>/dev/null)" = boom ] || fail "$case: input lost"
    summary="failed \(status 1\); its log and failing input kept in $keep: log-[0-9-]+ crash-1"
  else
    summary="failed \(status 137\); its log kept in $keep: log-[0-9-]+"
  fi
  grep -Eq "^fuzz: +fuzz_reporting +1 turn\(s\), .*, $summary$" "$tmp/out" || fail "$case: not summed up as $kept kept"
done <<'CASES'
5|AddressSanitizer:DEADLYSIGNAL|input
5|==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000010|input
0|==1== ERROR: libFuzzer: deadly signal|log
CASES

# Ctrl+C to the run's whole group tells each target once, through the run: a
# second signal could catch a target's handler in the middle of the first.
dir=$(targets once fuzz_signals)
rm -f "$RECORD.listening" "$RECORD.signals"
run_in_group "$dir" 1 0
until_true test -e "$RECORD.listening" || fail "told once: target did not start"
kill -INT -- -"$pid"
run_ends "told once"
[ "$rc" = 0 ] || fail "told once: status $rc"
[ "$(cat "$RECORD.signals")" = "fuzz_signals TERM" ] || fail "told once: target got $(cat "$RECORD.signals")"

# Stopped by timeout, which signals the script twice (and its group): the
# failure found is kept; the other target is stopped, not killed.
dir=$(targets timeout fuzz_crash fuzz_slow)
FUZZ_TARGET_DIR=$dir FUZZ_JOBS=2 timeout 2 bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 124 ] || fail "timeout: status $rc"
[ -e "$tmp/timeout/failures/fuzz_crash/crash-1" ] || fail "timeout: crashing input lost"
grep -Eq "^fuzz: +fuzz_crash .*failed \(status 1\); its log and failing input kept" "$tmp/out" || fail "timeout: failure not summed up"
grep -Eq "^fuzz: +fuzz_slow .*stopped$" "$tmp/out" || fail "timeout: other target not stopped as told"

# A failure that cannot be kept (failures/ is a file) is not said to be kept;
# its log and input stay where the script says.
dir=$(targets nokeep fuzz_crash)
: >"$tmp/nokeep/failures"
FUZZ_TARGET_DIR=$dir bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "failure not kept: status $rc"
! grep -q "kept in" "$tmp/out" || fail "failure not kept: said to be kept"
left=$(sed -n 's/^fuzz: fuzz_crash failed (status 1); keeping its log and input in .* failed: they are in //p' "$tmp/out")
[ -n "$left" ] && [ "$(cat "$left/artifacts/crash-1" 2>/dev/null)" = boom ] && grep -q "heap-use-after-free" "$left/log" ||
  fail "failure not kept: its input not where the script says"
[ -n "$left" ] && rm -rf "${left%/*}"
[ -z "$(ls -A "$TMPDIR")" ] || fail "failure not kept: more left than its scratch folder: $(ls -A "$TMPDIR")"

# Targets that do not stop when told: a second SIGINT kills them at once, and
# the run ends with what ran, counted from their progress lines. Targets ended
# by a signal together leave the shell's job list before their wait; each is
# still judged.
dir=$(targets stuck fuzz_a_stuck fuzz_b_stuck fuzz_c_stuck)
: >"$RECORD"
FUZZ_GRACE=60 run_in_group "$dir" 3 0
until_true started fuzz_a_stuck 1 fuzz_b_stuck 1 fuzz_c_stuck 1 || fail "stuck: targets did not start"
kill -INT "$pid"
until_true eval '[ "$(grep -c "_stuck told" "$RECORD")" = 3 ]' || fail "stuck: targets not told to stop"
kill -INT "$pid"
if until_true eval '! kill -0 "$pid" 2>/dev/null'; then
  wait "$pid"
  rc=$?
  [ "$rc" = 0 ] || fail "stuck: status $rc"
  for n in fuzz_a_stuck fuzz_b_stuck fuzz_c_stuck; do
    grep -Eq "^fuzz: +$n +1 turn\(s\), +5 inputs, stopped \(killed\)$" "$tmp/out" || fail "stuck: $n missing from the summary"
  done
else
  fail "stuck: a second SIGINT did not end the run"
fi

# Told once, targets that do not stop are killed after the grace time.
dir=$(targets grace fuzz_a_stuck fuzz_b)
FUZZ_GRACE=1 interrupted_run "$dir" 2 0 fuzz_a_stuck 1 fuzz_b 1
[ "$rc" = 0 ] || fail "grace: status $rc"
grep -Eq "^fuzz: +fuzz_a_stuck +1 turn\(s\), +5 inputs, stopped \(killed\)$" "$tmp/out" || fail "grace: stuck target not killed"
grep -Eq "^fuzz: +fuzz_b .*, (passed|stopped)$" "$tmp/out" || fail "grace: other target not stopped as told"

# Started with hangups ignored (nohup), the run goes on after one.
dir=$(targets nohup fuzz_a)
: >"$RECORD"
setsid env --default-signal=INT --ignore-signal=HUP FUZZ_TARGET_DIR="$dir" FUZZ_TURN=1 \
  bash "$src/scripts/fuzz.sh" 0 >"$tmp/out" 2>&1 &
pid=$!
until_true started fuzz_a 1 || fail "nohup: target did not start"
kill -HUP "$pid"
until_true started fuzz_a 3 || fail "nohup: a hangup stopped the run"
kill -INT "$pid"
run_ends nohup
[ "$rc" = 0 ] || fail "nohup: status $rc"

# No targets at all is no pass.
mkdir -p "$tmp/none/fuzz"
FUZZ_TARGET_DIR=$tmp/none/fuzz bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "no targets: status $rc"

[ "$bad" = 0 ] && echo "fuzz.sh: all checks passed"
exit "$bad"
