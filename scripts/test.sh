#!/usr/bin/env bash
# Builds everything twice (normal, and under AddressSanitizer + UBSan) and runs
# the whole suite in both, then builds the fuzz targets (a third build, with
# clang) and runs each for a short, fixed number of inputs (after checking that
# the targets leave no folder behind and write a failing input where they were
# started).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
ctest --test-dir build/release -j"$jobs" --timeout 300

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELURA_SANITIZE=ON -DPELURA_BENCH=OFF >/dev/null
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j"$jobs" --timeout 600

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELURA_FUZZ=ON >/dev/null
cmake --build build/fuzz --target fuzz_all
bash tests/scripts/test_fuzz_folders.sh build/fuzz/fuzz .
bash scripts/fuzz.sh 20000
