#!/usr/bin/env bash
# scripts/demo.sh, with stand-ins for the installer and for cmake: without a
# display it says so before it installs or builds anything; with one it builds
# only the program and the test generator.
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/p/scripts" "$tmp/bin"
cp "$src/scripts/demo.sh" "$tmp/p/scripts/demo.sh"
log="$tmp/log"
printf '#!/bin/sh\necho "deps" >>"%s"\n' "$log" >"$tmp/p/scripts/deps.sh"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$log" >"$tmp/bin/cmake"
chmod +x "$tmp/bin/cmake"
fail() { echo "FAIL: $*" >&2; exit 1; }

: >"$log"
status=0
env -u DISPLAY PATH="$tmp/bin:$PATH" bash "$tmp/p/scripts/demo.sh" >"$tmp/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "no display: exit status $status, not 1"
grep -q "no display" "$tmp/out" || fail "no display: the message is missing: $(cat "$tmp/out")"
grep -q "xvfb-run" "$tmp/out" || fail "no display: the way to run it under xvfb-run is missing"
[ ! -s "$log" ] || fail "no display: it installed or built first: $(cat "$log")"

: >"$log"
DISPLAY=:99 PATH="$tmp/bin:$PATH" bash "$tmp/p/scripts/demo.sh" >"$tmp/out" 2>&1 || true
[ "$(head -n1 "$log")" = deps ] || fail "with a display: the installer did not run first: $(cat "$log")"
builds=$(grep -c -- '--build' "$log" || true)
[ "$builds" -eq 1 ] || fail "with a display: $builds builds, not one: $(cat "$log")"
grep -- '--build' "$log" | grep -qx 'cmake --build build/release --target pelura testgen' ||
  fail "with a display: built more than the demo runs: $(grep -- '--build' "$log")"
echo "demo script: ok"
