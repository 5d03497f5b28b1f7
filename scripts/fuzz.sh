#!/usr/bin/env bash
# Runs every fuzz target from build/fuzz, starting from its seed corpus in
# fuzz/corpus/<target>/. New inputs go to a scratch folder, never into the tree.
#
#   scripts/fuzz.sh [RUNS]   each target once for RUNS inputs (default 20000);
#                            exit 1 when any target failed (scripts/test.sh, CI)
#   scripts/fuzz.sh 0        a long run: each target in turns of FUZZ_TURN
#                            seconds (default 600), over and over, each turn
#                            going on from the inputs found so far, until
#                            stopped with Ctrl+C
#
# The targets run side by side, FUZZ_JOBS at a time (default: one per core);
# with more targets than that, they take turns. Ctrl+C (SIGINT, SIGTERM or
# SIGHUP to this script) stops every target (a second one kills those that
# have not stopped) and prints what ran: for a long
# run that is its normal end (exit 0, or 1 when a target failed), a short run
# stopped early exits 130. A target that fails, or whose log holds a
# sanitizer report, is not run again; its log and the input that failed it
# are kept in build/fuzz/failures/<target>/ and the script says where.
# FUZZ_TARGET_DIR names another folder of targets (default build/fuzz/fuzz);
# failures are then kept in failures/ next to it.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

runs=${1:-20000}
jobs=${FUZZ_JOBS:-$(nproc)}
turn=${FUZZ_TURN:-600}
dir=${FUZZ_TARGET_DIR:-build/fuzz/fuzz}
failures=$(dirname "$dir")/failures
usage() {
  echo "usage: scripts/fuzz.sh [RUNS]   (RUNS 0: until stopped; FUZZ_JOBS and FUZZ_TURN above 0)" >&2
  exit 2
}
for n in "$runs" "$jobs" "$turn"; do
  case $n in '' | *[!0-9]*) usage ;; esac
done
runs=$((10#$runs)) jobs=$((10#$jobs)) turn=$((10#$turn))
if [ "$jobs" = 0 ] || [ "$turn" = 0 ]; then usage; fi

targets=()
for t in "$dir"/fuzz_*; do
  [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $dir; build them first (see scripts/test.sh)" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What the logs say when a target found a fault, whatever its exit status.
faults='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)'

declare -A turns=() units=() result=() running=()
queue=()
stopping=0
started=$SECONDS

for t in "${targets[@]}"; do
  name=${t##*/}
  rm -rf "${failures:?}/$name"
  mkdir -p "$scratch/$name/corpus"
  turns[$name]=0
  units[$name]=0
  result[$name]="not started"
  queue+=("$t")
done

start() {
  local t=$1 name=${1##*/}
  local w=$scratch/$name seeds=() limit=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  turns[$name]=$((turns[$name] + 1))
  # A long run's turn gets a seed of its own, so that it does not repeat the last.
  if [ "$runs" = 0 ]; then
    limit=(-max_total_time="$turn" -seed="${turns[$name]}")
  else
    limit=(-runs="$runs" -seed=1)
  fi
  rm -rf "$w/artifacts"
  mkdir -p "$w/artifacts"
  "$t" "${limit[@]}" -max_len=70000 -print_final_stats=1 -artifact_prefix="$w/artifacts/" \
    "$w/corpus" "${seeds[@]}" >"$w/log" 2>&1 &
  running[$!]=$t
  result[$name]=running
  # Stopped while this one started: it was not yet there to be told.
  [ "$stopping" = 1 ] && kill -TERM "$!" 2>/dev/null
}

# Judges a turn that ended with status $2.
finish() {
  local t=$1 status=$2 name=${1##*/}
  local w=$scratch/$name keep=$failures/$name n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$w/log" | tail -n 1)
  units[$name]=$((units[$name] + ${n:-0}))
  if ! grep -Eq "$faults" "$w/log"; then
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
    if [ "$stopping" = 1 ]; then
      result[$name]=stopped
      return
    fi
  fi
  mkdir -p "$keep"
  cp "$w/log" "$keep/log"
  mv "$w"/artifacts/* "$keep/" 2>/dev/null
  tail -n 60 "$keep/log"
  if [ -n "$(find "$keep" -mindepth 1 ! -name log -print -quit)" ]; then
    result[$name]="failed; log and failing input kept in $keep"
  else
    result[$name]="failed (status $status); log kept in $keep"
  fi
  echo "fuzz: $name ${result[$name]}"
}

# The target numbered $1 ended with status $2: it is no longer running.
reap() {
  local t=${running[$1]}
  unset "running[$1]"
  finish "$t" "$2"
}

# Asked again to stop, it kills the targets that have not stopped yet.
stop() {
  local pid signal=TERM
  [ "$stopping" = 1 ] && signal=KILL
  # A sanitizer's lock held when the signal came can keep a target's own
  # handler from ever ending it.
  [ "$stopping" = 0 ] && echo "fuzz: stopping; Ctrl+C again kills the targets that do not stop" >&2
  stopping=1
  for pid in "${!running[@]}"; do kill -"$signal" "$pid" 2>/dev/null; done
}
trap stop INT TERM HUP

while :; do
  while [ "$stopping" = 0 ] && [ ${#running[@]} -lt "$jobs" ] && [ ${#queue[@]} -gt 0 ]; do
    start "${queue[0]}"
    queue=("${queue[@]:1}")
  done
  [ ${#running[@]} -eq 0 ] && break
  unset done_pid
  wait -n -p done_pid "${!running[@]}" 2>/dev/null
  status=$?
  if [ -z "${done_pid:-}" ]; then
    # Woken by a signal: the targets are being stopped. Or a target that a
    # signal ended went while the script ran something else: the shell then
    # reports it and drops it from the jobs that wait -n knows, but a wait on
    # its own number still gives its status.
    for pid in "${!running[@]}"; do
      kill -0 "$pid" 2>/dev/null && continue
      wait "$pid"
      reap "$pid" $?
    done
    continue
  fi
  reap "$done_pid" "$status"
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
