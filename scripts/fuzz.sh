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
# with more targets than that, they take turns. Each starts with nothing open
# but its input and output: descriptors that the script inherits (a lock held
# on one, say) are not passed on. Ctrl+C (SIGINT, SIGTERM or SIGHUP to this
# script), at any moment from its start, stops every target,
# and a target that libFuzzer says was interrupted stops the run the same way;
# a closed output (the reader of a pipe ended by the same Ctrl+C) does not.
# A stop signal ignored when the script starts (nohup) stays ignored. Each
# target runs in a process group of its own and is told to stop once, by the
# script; one whose log already holds a fault report is not told, and ends on
# its own once it has written the input that failed it. Targets that have not
# stopped FUZZ_GRACE seconds later (default 5), or at a second Ctrl+C, are
# killed.
# Then the script prints what ran: for a long run that is its normal end
# (exit 0, or 1 when a target failed), a short run stopped early exits 130.
# A target that fails, or whose log holds a sanitizer report, is not run
# again; its log (log-<date>-<time>) and the input that failed it are kept in
# build/fuzz/failures/<target>/ until a person removes them, and the script
# says where; a run says at its start which failures are kept there.
# FUZZ_TARGET_DIR names another folder of targets (default build/fuzz/fuzz);
# failures/ and corpus/ are then next to it.
#
# The run itself is scripts/fuzz.py. The stop signals are blocked here, before
# Python starts, and the run takes them when it is ready: one that comes while
# it starts waits for it instead of ending it.
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
# The system's Python where there is one: a version manager's shim in front of
# python3 costs a second or more at each start.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec env --block-signal=INT,TERM,HUP "$py" -I "$here/fuzz.py" "$@"
