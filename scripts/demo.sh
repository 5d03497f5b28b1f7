#!/usr/bin/env bash
# Builds the program and the test generator, starts the generator on loopback
# with a sample tree, writes a settings file naming it beside a copy of the
# program in a scratch folder, and starts pelura on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
for exe in build/release/app/pelura build/release/tools/testgen/testgen; do
  if [ ! -x "$exe" ]; then
    echo "demo: $exe was not built; scripts/test.sh runs what exists." >&2
    exit 1
  fi
done

if [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY is not set), so pelura cannot open its window." >&2
  echo "Run the demo on a desktop, or under a virtual X server:" >&2
  echo "    xvfb-run -a -s '-screen 0 1024x768x24' bash scripts/demo.sh" >&2
  exit 1
fi

# The program reads pelura.ini from its own directory: run a copy in a scratch folder.
demo="$root/build/demo"
mkdir -p "$demo"
cp build/release/app/pelura "$demo/pelura"

# The generator picks a free port on 127.0.0.1 and prints it first.
portfile="$demo/testgen.out"
: >"$portfile"
build/release/tools/testgen/testgen 0 tools/demo/tree.txt operator secret >"$portfile" &
gen=$!
trap 'kill "$gen" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^port ' "$portfile" && break
  sleep 0.1
done
port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$portfile")
if [ -z "$port" ]; then
  echo "demo: the test generator did not start" >&2
  exit 1
fi

printf '%s\r\n' \
  '[Teletext Generators]' 'Demo generator=ORVIK Brivel (NET)' '' \
  '[Demo generator]' 'UserName=operator' 'IPAddress=127.0.0.1' "Port=$port" '' \
  '[System]' 'Default Teletext Generator=Demo generator' >"$demo/pelura.ini"

cat <<TXT
The test generator serves tools/demo/tree.txt on 127.0.0.1:$port.
In pelura: Communication > Connect..., choose "Demo generator", log on as
operator with the password "secret". The tree appears; double-click a group,
select a row to edit its value (Return commits), F5 reads the group again.
Settings: $demo/pelura.ini
TXT
"$demo/pelura"
