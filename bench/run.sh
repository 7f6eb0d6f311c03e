#!/usr/bin/env bash
# Builds and runs the benchmarks against the same private services as the tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
cmake -S "$root" -B "$build" -DTESSARIN_BENCH=ON -DTESSARIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
source "$root/tools/testenv.sh"
trap testenv_stop EXIT
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# Both sound servers, alternating, each started privately.
for round in 1 2; do
    for server in pulseaudio pipewire; do
        testenv_start "$server" >/dev/null
        echo "== voice on $server (round $round)"; "$build/bin/bench_voice" 3
        testenv_stop
    done
done
testenv_start pulseaudio >/dev/null
echo "== expression"; "$build/bin/bench_expression" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
echo "== update"; "$build/bin/bench_update"
echo "== start-up (exec to first paint, Xvfb, alternating runs)"
xvfb-run -a -s "-screen 0 800x600x24" python3 - "$build/bin/bench_startup" <<'PY'
import statistics, subprocess, sys, time
exe = sys.argv[1]
times = {"bare": [], "tessarin": []}
for _ in range(15):
    for mode in ("bare", "tessarin"):
        t0 = time.monotonic_ns()
        out = subprocess.run([exe, mode, str(t0)], capture_output=True, text=True, timeout=60).stdout
        times[mode].append(float(out.split()[-1]))
bare, ours = statistics.median(times["bare"]), statistics.median(times["tessarin"])
print(f"bare Qt window: median {bare:.1f} ms; Tessarin: median {ours:.1f} ms; ratio {ours / bare:.2f}")
PY
echo "== rewriting fuzz"; "$root/bench/fuzz-rewriting.sh" 200000
