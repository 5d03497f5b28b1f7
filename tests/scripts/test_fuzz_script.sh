#!/usr/bin/env bash
# Checks scripts/fuzz.sh with stand-ins for the libFuzzer targets: shell
# scripts that take the same flags, note each start, grow their corpus, print
# progress lines, and pass, crash, report undefined behaviour, are interrupted
# or keep running as their names say.
#   test_fuzz_script.sh SOURCE_DIR
set -uo pipefail
src=$1
tmp=$(mktemp -d)
export RECORD=$tmp/record
bad=0

leave() {
  local pid
  # Stand-ins that a failed case left running.
  for pid in $(cat "$tmp/pids" 2>/dev/null); do
    grep -qsF "$tmp" "/proc/$pid/cmdline" && kill -KILL "$pid"
  done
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
case $name in
  *crash)
    printf 'boom' >"${prefix}crash-1"
    echo "==1==ERROR: AddressSanitizer: heap-use-after-free"
    exit 1 ;;
  *ubsan)
    echo "x.cpp:1:1: runtime error: signed integer overflow"
    exit 0 ;;
  *slow) runs= time=100 ;;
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
# foreground job is; $TERMINAL in its helpers); pid is its number.
run_in_group() {
  local dir=$1 jobs=$2 runs=$3
  setsid bash -c 'export TERMINAL=$$; exec env --default-signal=INT "$@"' - \
    FUZZ_TARGET_DIR="$dir" FUZZ_JOBS="$jobs" FUZZ_TURN=1 bash "$src/scripts/fuzz.sh" "$runs" >"$tmp/out" 2>&1 &
  pid=$!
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
  if ! until_true eval '! kill -0 "$pid" 2>/dev/null'; then
    fail "$dir: run did not end when stopped"
    kill -KILL "$pid"
  fi
  wait "$pid"
  rc=$?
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

# Ctrl+C, which reaches the terminal's whole foreground group, pressed while
# the script runs each of the helpers that judge and keep a failure: the
# failure is kept and said to be kept.
wrap=$tmp/wrap
mkdir -p "$wrap"
for helper in awk grep tail mkdir cp mv; do
  cat >"$wrap/$helper" <<HELPER
#!/usr/bin/env bash
if [ "\$STOP_AT" = $helper ] && [ ! -e "\$RECORD.fired" ] && [[ \$(<"\$RECORD") = *fuzz_crash* ]]; then
  : >"\$RECORD.fired"
  kill -INT -- -"\$TERMINAL"
  sleep 0.3
fi
exec $(type -P "$helper") "\$@"
HELPER
  chmod +x "$wrap/$helper"
done
for helper in awk grep tail mkdir cp mv; do
  dir=$(targets "at-$helper" fuzz_crash)
  rm -f "$RECORD.fired"
  : >"$RECORD"
  PATH=$wrap:$PATH STOP_AT=$helper run_in_group "$dir" 1 7
  wait "$pid"
  rc=$?
  keep=$tmp/at-$helper/failures/fuzz_crash
  [ -e "$RECORD.fired" ] || fail "Ctrl+C in $helper: never pressed"
  [ "$rc" = 1 ] || fail "Ctrl+C in $helper: status $rc"
  [ "$(cat "$keep/crash-1" 2>/dev/null)" = boom ] || fail "Ctrl+C in $helper: crashing input lost"
  grep -q "heap-use-after-free" "$keep"/log-* 2>/dev/null || fail "Ctrl+C in $helper: log lost"
  grep -Eq "^fuzz: +fuzz_crash .*failed \(status 1\); its log and failing input kept in $keep: log-" "$tmp/out" ||
    fail "Ctrl+C in $helper: not summed up"
done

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

# No targets at all is no pass.
mkdir -p "$tmp/none/fuzz"
FUZZ_TARGET_DIR=$tmp/none/fuzz bash "$src/scripts/fuzz.sh" 7 >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "no targets: status $rc"

[ "$bad" = 0 ] && echo "fuzz.sh: all checks passed"
exit "$bad"
