#!/usr/bin/env bash
# Runs every fuzz target from build/fuzz, starting from its seed corpus in
# fuzz/corpus/<target>/, which stays as it is.
#
#   scripts/fuzz.sh [RUNS]   each target once for RUNS inputs (default 20000);
#                            exit 1 when any target failed (scripts/test.sh, CI).
#                            New inputs go to a scratch folder.
#   scripts/fuzz.sh 0        a long run: each target in turns of FUZZ_TURN
#                            seconds (default 600), over and over, each turn
#                            going on from the inputs found so far, until
#                            stopped with Ctrl+C. The inputs it finds are kept
#                            in build/fuzz/corpus/<target>/, where the next
#                            long run starts from them.
#
# The targets run side by side, FUZZ_JOBS at a time (default: one per core);
# with more targets than that, they take turns. Ctrl+C (SIGINT, SIGTERM or
# SIGHUP to this script) stops every target, and a target that libFuzzer says
# was interrupted stops the run the same way. Targets that have not stopped
# FUZZ_GRACE seconds later (default 5), or at a second Ctrl+C, are killed.
# Then the script prints what ran: for a long run that is its normal end
# (exit 0, or 1 when a target failed), a short run stopped early exits 130.
# A target that fails, or whose log holds a sanitizer report, is not run
# again; its log (log-<date>-<time>) and the input that failed it are kept in
# build/fuzz/failures/<target>/ until a person removes them, and the script
# says where; a run says at its start which failures are kept there.
# FUZZ_TARGET_DIR names another folder of targets (default build/fuzz/fuzz);
# failures/ and corpus/ are then next to it.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

# Ctrl+C goes to the terminal's whole foreground group: it would also end the
# cp or grep that is keeping a failure. So the run, its targets and its helpers
# go into a session of their own, and this first part, which runs nothing but
# builtins, passes each stop on to it. A background job's ignored SIGINT is
# given back to the run, which handles it.
if [ "${FUZZ_RUN_ALONE:-}" != 1 ]; then
  run=
  pass() { [ -n "$run" ] && kill -"$1" "$run" 2>/dev/null; }
  trap 'pass INT' INT
  trap 'pass TERM' TERM
  trap 'pass HUP' HUP
  FUZZ_RUN_ALONE=1 setsid -w env --default-signal=INT bash scripts/fuzz.sh "$@" &
  run=$!
  # A stop ends the wait, not the run, which goes on to judge its targets.
  while kill -0 "$run" 2>/dev/null; do wait "$run"; done
  wait "$run"
  exit
fi
unset FUZZ_RUN_ALONE

runs=${1:-20000}
jobs=${FUZZ_JOBS:-$(nproc)}
turn=${FUZZ_TURN:-600}
grace=${FUZZ_GRACE:-5}
dir=${FUZZ_TARGET_DIR:-build/fuzz/fuzz}
failures=$(dirname "$dir")/failures
grown=$(dirname "$dir")/corpus
usage() {
  echo "usage: scripts/fuzz.sh [RUNS]   (RUNS 0: until stopped; FUZZ_JOBS and FUZZ_TURN above 0, FUZZ_GRACE a number)" >&2
  exit 2
}
for n in "$runs" "$jobs" "$turn" "$grace"; do
  case $n in '' | *[!0-9]*) usage ;; esac
done
runs=$((10#$runs)) jobs=$((10#$jobs)) turn=$((10#$turn)) grace=$((10#$grace))
if [ "$jobs" = 0 ] || [ "$turn" = 0 ]; then usage; fi

targets=()
for t in "$dir"/fuzz_*; do
  [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $dir; build them first (see scripts/test.sh)" >&2
  exit 1
fi

# Failures that could not be kept stay in the scratch folder.
scratch=$(mktemp -d) || exit 1
keep_scratch=0
tick= deadline=
leave() {
  # Only the script itself, never a subshell that took the trap along.
  [ "$BASHPID" = $$ ] || return
  [ -n "$tick" ] && kill "$tick" 2>/dev/null
  if [ "$keep_scratch" = 1 ]; then
    echo "fuzz: $scratch is left for the failures that could not be kept" >&2
  else
    rm -rf "$scratch"
  fi
}
trap leave EXIT

kept=()
for k in "$failures"/fuzz_*/; do
  [ -d "$k" ] && [ -n "$(ls -A "$k")" ] && kept+=("${k%/}")
done
if [ ${#kept[@]} -gt 0 ]; then
  echo "fuzz: failures kept from earlier runs, until removed:"
  printf 'fuzz:   %s\n' "${kept[@]}"
fi

# What the logs say when a target found a fault, whatever its exit status.
faults='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)'

declare -A turns=() units=() result=() running=() killed=()
queue=()
stopping=0
started=$SECONDS

for t in "${targets[@]}"; do
  name=${t##*/}
  turns[$name]=0
  units[$name]=0
  result[$name]="not started"
  queue+=("$t")
done

start() {
  local t=$1 name=${1##*/}
  local w=$scratch/$name seeds=() limit=() corpus=$scratch/$name/corpus
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  turns[$name]=$((turns[$name] + 1))
  # A long run's turn gets a seed of its own, so that it does not repeat the
  # last, and grows the corpus that the next long run starts from.
  if [ "$runs" = 0 ]; then
    limit=(-max_total_time="$turn" -seed="${turns[$name]}")
    corpus=$grown/$name
  else
    limit=(-runs="$runs" -seed=1)
  fi
  if ! rm -rf "$w/artifacts" || ! mkdir -p "$w/artifacts" "$corpus"; then
    result[$name]="failed: cannot make $w/artifacts or $corpus"
    echo "fuzz: $name ${result[$name]}"
    return
  fi
  "$t" "${limit[@]}" -max_len=70000 -print_final_stats=1 -artifact_prefix="$w/artifacts/" \
    "$corpus" "${seeds[@]}" >"$w/log" 2>&1 &
  running[$!]=$t
  result[$name]=running
  # Stopped while this one started: it was not yet there to be told.
  [ "$stopping" = 1 ] && kill -TERM "$!" 2>/dev/null
}

# Keeps a failed turn's log and the input that failed it beside what earlier
# runs kept, and says it is kept only once every step has held.
keep() {
  local name=$1 status=$2 w=$scratch/$1 k=$failures/$1 stamp log a files=() ok=1 i=1
  printf -v stamp '%(%Y%m%d-%H%M%S)T' -1
  log=log-$stamp
  while [ -e "$k/$log" ]; do
    i=$((i + 1))
    log=log-$stamp-$i
  done
  tail -n 60 "$w/log"
  if mkdir -p "$k" && cp "$w/log" "$k/$log"; then
    files=("$log")
    for a in "$w"/artifacts/*; do
      [ -e "$a" ] || continue
      if mv "$a" "$k/"; then files+=("${a##*/}"); else ok=0; fi
    done
  else
    ok=0
  fi
  if [ "$ok" = 0 ]; then
    keep_scratch=1
    result[$name]="failed (status $status); keeping its log and input in $k failed: they are in $w"
  elif [ ${#files[@]} -gt 1 ]; then
    result[$name]="failed (status $status); its log and failing input kept in $k: ${files[*]}"
  else
    result[$name]="failed (status $status); its log kept in $k: $log"
  fi
  echo "fuzz: $name ${result[$name]}"
}

# Judges a turn that ended with status $2.
finish() {
  local t=$1 status=$2 name=${1##*/}
  local w=$scratch/$name n found
  # The inputs it ran: its final count, or, ended before it printed one, the
  # count on its last progress line.
  n=$(awk '/^stat::number_of_executed_units:/ { s = $2 } /^#[0-9]+[ \t]/ { p = substr($1, 2) }
           END { print (s != "" ? s : p) }' "$w/log")
  case $n in '' | *[!0-9]*) n=0 ;; esac
  units[$name]=$((units[$name] + n))
  # A log that cannot be read is judged as a fault: its turn is kept.
  grep -Eq "$faults" "$w/log"
  found=$?
  if [ "$found" = 1 ]; then
    if [ "$status" = 0 ]; then
      result[$name]=passed
      if [ "$runs" = 0 ]; then
        queue+=("$t")
        echo "fuzz: $name turn ${turns[$name]} passed (${units[$name]} inputs so far)"
      else
        echo "fuzz: $name passed"
      fi
      return
    fi
    # Interrupted, libFuzzer exits 72: someone is stopping the run.
    if [ "$stopping" = 0 ] && [ "$status" = 72 ] && grep -q "libFuzzer: run interrupted" "$w/log"; then
      stop TERM
    fi
    if [ "$stopping" = 1 ]; then
      result[$name]=stopped
      [ -n "${killed[$name]:-}" ] && result[$name]="stopped (killed)"
      return
    fi
  fi
  keep "$name" "$status"
}

# The target numbered $1 ended with status $2: it is no longer running.
reap() {
  local t=${running[$1]}
  unset "running[$1]"
  finish "$t" "$2"
}

# Ends at once the targets that have not stopped.
kill_running() {
  local pid t
  for pid in "${!running[@]}"; do
    t=${running[$pid]}
    killed[${t##*/}]=1
    kill -KILL "$pid" 2>/dev/null
  done
}

# Tells the targets to stop; the main loop kills those that have not stopped
# after the grace time: a sanitizer's lock held when the signal came can keep
# a target's own handler from ever ending it. A second Ctrl+C kills them at
# once; a stop signal sent twice (as timeout does) is still one stop. Run as a
# trap, it starts nothing: a process forked there can take the traps along.
stop() {
  local pid
  if [ "$stopping" = 1 ]; then
    [ "$1" = INT ] && kill_running
    return
  fi
  stopping=1
  deadline=$((${EPOCHREALTIME//[!0-9]/} + grace * 1000000))
  echo "fuzz: stopping; targets not stopped in $grace s are killed, or at once by Ctrl+C again" >&2
  for pid in "${!running[@]}"; do kill -TERM "$pid" 2>/dev/null; done
}
trap 'stop INT' INT
trap 'stop TERM' TERM
trap 'stop HUP' HUP

while :; do
  while [ "$stopping" = 0 ] && [ ${#running[@]} -lt "$jobs" ] && [ ${#queue[@]} -gt 0 ]; do
    start "${queue[0]}"
    queue=("${queue[@]:1}")
  done
  [ ${#running[@]} -eq 0 ] && break
  if [ "$stopping" = 1 ]; then
    if [ -n "$deadline" ] && [ "${EPOCHREALTIME//[!0-9]/}" -ge "$deadline" ]; then
      deadline=
      kill_running
    fi
    # Stopping, the loop wakes now and then to mind the grace time, and to see
    # the targets that a signal ended while the script ran something else:
    # the shell then reports them and drops them from the jobs that wait -n
    # knows (a wait on its own number still gives each one's status).
    if [ -z "$tick" ] || ! kill -0 "$tick" 2>/dev/null; then
      sleep 0.2 &
      tick=$!
    fi
  fi
  unset done_pid
  wait -n -p done_pid "${!running[@]}" $tick 2>/dev/null
  status=$?
  if [ "${done_pid:-}" = "$tick" ]; then
    tick=
  elif [ -n "${done_pid:-}" ]; then
    reap "$done_pid" "$status"
  fi
  for pid in "${!running[@]}"; do
    kill -0 "$pid" 2>/dev/null && continue
    wait "$pid"
    reap "$pid" $?
  done
done

failed=()
for t in "${targets[@]}"; do
  name=${t##*/}
  case ${result[$name]} in failed*) failed+=("$name ${result[$name]}") ;; esac
done
rmdir "$failures" 2>/dev/null

if [ "$stopping" = 1 ]; then
  elapsed=$((SECONDS - started))
  echo "fuzz: stopped after $((elapsed / 60)) min $((elapsed % 60)) s; what ran:"
  for t in "${targets[@]}"; do
    name=${t##*/}
    printf 'fuzz:   %-22s %3d turn(s), %12d inputs, %s\n' "$name" "${turns[$name]}" "${units[$name]}" "${result[$name]}"
  done
  [ ${#failed[@]} -gt 0 ] && exit 1
  # Stopping is how a long run ends; a short one stopped early did not pass.
  [ "$runs" = 0 ] && exit 0
  exit 130
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed:"
  printf 'fuzz:   %s\n' "${failed[@]}"
  exit 1
fi
echo "fuzz: all targets passed"
