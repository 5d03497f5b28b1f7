#!/usr/bin/env bash
# Runs the tree-read benchmarks the way the README reports them: the program
# (headless loop and the real FLTK window under a virtual X server) against the
# minimal blocking client in the same run, unpinned, with program and generator
# on one core, and while busy loops load every core; the window once more in
# the C locale, where the compose table that Xlib parses again when FLTK reopens
# the input method after the logon dialog's window is destroyed is small; then
# counts the program's system calls per request with strace -c.
#   bash scripts/bench.sh [runs]    (runs of each benchmark, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
runs=${1:-3}
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_app bench_window >/dev/null
app="$build/bench/bench_app"
window="$build/bench/bench_window"
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24")
core=$(( $(nproc) - 1 ))

# The counters of one benchmark line.
summary() {
    grep -E '^BM_' | grep -oE '(vs_floor[a-z_]*|floor_ms|program_ms|floor_cpu_us|program_cpu_us)=[0-9.]+' | tr '\n' ' '
}

run_all() {
    local label=$1
    shift
    for ((i = 1; i <= runs; i++)); do
        echo "headless $label: $("$@" "$app" --benchmark_filter='BM_TreeRead/' 2>/dev/null | summary)"
        echo "window   $label: $("${xvfb[@]}" "$@" "$window" --benchmark_filter='BM_WindowTreeRead/' 2>/dev/null | summary)"
    done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run_all unpinned env
run_all "one core" taskset -c "$core"
for ((i = 1; i <= runs; i++)); do
    echo "window   C locale: $(LC_ALL=C "${xvfb[@]}" "$window" --benchmark_filter='BM_WindowTreeRead/' 2>/dev/null | summary)"
done

hogs=()
for ((i = 0; i < $(nproc); i++)); do
    bash -c 'while :; do :; done' &
    hogs+=($!)
done
run_all "loaded" env
kill "${hogs[@]}"
wait "${hogs[@]}" 2>/dev/null || true

# System calls of the program alone (the generator is a child and not traced):
# per request, counted against the sends, one per request.
count() {
    awk '$NF ~ /^(sendto|recvfrom|poll|epoll_wait|pselect6|select|recvmsg|read|write|writev)$/ { c[$NF] = $4 }
         END { n = c["sendto"]; out = "";
               for (k in c) out = out sprintf(" %s=%.2f", k, c[k] / n);
               print "requests=" n out }' "$1"
}
trace=$(mktemp)
strace -c -o "$trace" "$app" --benchmark_filter='BM_TreeReadAlone' >/dev/null 2>&1
echo "system calls per request, headless: $(count "$trace")"
"${xvfb[@]}" strace -c -o "$trace" "$window" --benchmark_filter='BM_WindowTreeReadAlone' >/dev/null 2>&1
echo "system calls per request, window:   $(count "$trace")"
rm -f "$trace"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
