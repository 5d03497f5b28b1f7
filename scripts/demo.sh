#!/usr/bin/env bash
# Builds the program and the test generator, starts the generator on loopback
# with a sample tree, writes a settings file naming it, and starts pelura on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
if [ ! -x build/release/app/pelura ]; then
  echo "pelura: the program is not built yet; scripts/test.sh runs what exists." >&2
  exit 1
fi
