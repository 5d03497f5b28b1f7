#!/usr/bin/env bash
# Builds the program and the test generator, starts the generator on loopback
# with a sample tree and a second one whose serial side (a pseudo-terminal)
# serves a tree for the serial line, writes a settings file naming both beside
# a copy of the program in a scratch folder, and starts pelura on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Told before anything is installed or built: without a display the window
# cannot open.
if [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY is not set), so pelura cannot open its window." >&2
  echo "Run the demo on a desktop, or under a virtual X server (Debian's xvfb package):" >&2
  echo "    xvfb-run -a -s '-screen 0 1024x768x24' bash scripts/demo.sh" >&2
  exit 1
fi
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo runs: the program and the test generator.
cmake --build build/release --target pelura testgen
for exe in build/release/app/pelura build/release/tools/testgen/testgen; do
  if [ ! -x "$exe" ]; then
    echo "demo: $exe was not built; scripts/test.sh runs what exists." >&2
    exit 1
  fi
done

# The program reads pelura.ini from its own directory: run a copy in a scratch folder.
demo="$root/build/demo"
mkdir -p "$demo"
cp build/release/app/pelura "$demo/pelura"

# A generator picks a free port on 127.0.0.1 and prints it first, then the
# device of its serial side.
gens=()
trap 'kill "${gens[@]}" 2>/dev/null || true' EXIT
start_generator() {  # tree file, output file
  : >"$2"
  build/release/tools/testgen/testgen 0 "$1" operator secret >"$2" &
  gens+=($!)
  for _ in $(seq 50); do
    grep -q '^serial ' "$2" && return 0
    sleep 0.1
  done
  echo "demo: the test generator did not start" >&2
  exit 1
}
start_generator tools/demo/tree.txt "$demo/testgen.out"
start_generator tools/demo/serial-tree.txt "$demo/testgen-serial.out"
port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$demo/testgen.out")
device=$(sed -n 's/^serial \(.*\)$/\1/p' "$demo/testgen-serial.out")
# The program's COM1 is the serial generator's pseudo-terminal.
export PELURA_COM1="$device"

printf '%s\r\n' \
  '[Teletext Generators]' 'Demo generator=ORVIK Brivel (NET)' 'Serial generator=ORVIK Brivel (ZORVAT)' '' \
  '[Demo generator]' 'UserName=operator' 'IPAddress=127.0.0.1' "Port=$port" '' \
  '[Serial generator]' 'UserName=operator' 'Port=1' 'BaudRate=9600' 'FixedLine=1' '' \
  '[System]' 'Default Teletext Generator=Demo generator' >"$demo/pelura.ini"

cat <<TXT
The test generator serves tools/demo/tree.txt on 127.0.0.1:$port, and
tools/demo/serial-tree.txt on the serial line $device (COM1 here).
In pelura: Communication > Connect..., choose "Demo generator" (TCP/IP) or
"Serial generator" (COM1), log on as operator with the password "secret". The
tree appears; double-click a group, select a row to edit its value (Return
commits), F5 reads the group again. Disconnect, then Connect to try the other.
Settings: $demo/pelura.ini
TXT
"$demo/pelura"
