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
echo "== start-up against a bare Qt window with the same Chinese text (exec to first paint, Xvfb, interleaved runs; banner host unreachable, update check included in the peak)"
programs=("minimal=$build/bin/bench_minimal_window" "tessarin=$build/bin/tessarin")
xvfb-run -a -s "-screen 0 800x600x24" python3 "$root/bench/startup.py" \
    "$build/bin/libfirstpaint_probe.so" 11 "${programs[@]}"
echo "== GUI thread while the banner starts (page on loopback) and the update check runs, one core busy"
xvfb-run -a -s "-screen 0 800x600x24" env QT_QPA_PLATFORM=xcb "$build/bin/bench_banner"
echo "== banner memory with pages that grow without end (MB, peak)"
xvfb-run -a -s "-screen 0 800x600x24" env QT_QPA_PLATFORM=xcb "$root/bench/banner-memory.sh" "$build"
echo "== rewriting fuzz"; "$root/bench/fuzz-rewriting.sh" 200000
