#!/usr/bin/env bash
# Builds and runs the benchmarks against the same private services as the tests.
#   bench/run.sh [voice|startup]    everything, only the voice on each sound server, or
#                                   only the start-up and the GUI thread's gaps
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
what=${1:-all}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DTESSARIN_BENCH=ON -DTESSARIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
source "$root/tools/testenv.sh"
trap testenv_stop EXIT
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# The voice on every sound server there is here, each started privately, rounds
# alternating; then one table per server (times as ratios against the floor program).
voice_servers=(pulseaudio pipewire)
# PipeWire of today (1.4 with WirePlumber 0.5), where the test servers provide it.
if [ -n "${TESTENV_SERVER_NAME[pipewire-1.4]:-}" ]; then voice_servers+=(pipewire-1.4); fi
voice_log=$(mktemp)
[ "$what" = startup ] && voice_servers=()
for round in 1 2; do
    for server in ${voice_servers[@]+"${voice_servers[@]}"}; do
        testenv_start "$server" >/dev/null
        echo "== voice on $server (round $round)"
        "$build/bin/bench_voice" 1 12 | while IFS= read -r line; do
            echo "$line"
            case $line in TABLE*) echo "$server ${line#TABLE }" >>"$voice_log" ;; esac
        done
        testenv_stop
    done
done
[ "$what" = startup ] || echo "== voice: targets per server (sums and worst over the rounds; medians averaged)"
[ "$what" = startup ] || awk '
function val(k,   i, kv) { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == k) return kv[2] + 0 } return 0 }
{
    s = $1; if (!(s in n)) order[++servers] = s; n[s]++
    keys[s] += val("keys"); lost[s] += val("lost"); holes[s] += val("holes"); busy[s] += val("holes_busy")
    km[s] += val("key_median"); fm[s] += val("floor_median")
    if (val("key_max") > kx[s]) kx[s] = val("key_max")
    if (val("idle_key_max") > ix[s]) ix[s] = val("idle_key_max")
    cm[s] += val("cut_median"); if (val("cut_max") > cx[s]) cx[s] = val("cut_max")
    gm[s] += val("gap_median"); if (val("gap_max") > gx[s]) gx[s] = val("gap_max")
    clicks[s] += val("clicks"); cuts[s] += val("cuts"); clipped[s] += val("clipped")
}
END {
    printf "%-14s %-10s %-12s %-22s %-12s %-14s %-14s %-10s %-8s\n", "server", "lost/keys", "holes(busy)",
        "key->sound med (floor)", "ratio", "key max (idle)", "cut med/max", "gap med/max", "clicks"
    for (i = 1; i <= servers; i++) {
        s = order[i]; r = n[s]
        ratio = fm[s] > 0 ? sprintf("%.2f", km[s] / fm[s]) : "-"
        printf "%-14s %-10s %-12s %-22s %-12s %-14s %-14s %-10s %-8s clipped %d\n", s, lost[s] "/" keys[s],
            holes[s] "(" busy[s] ")", sprintf("%.1f (%.1f) ms", km[s] / r, fm[s] / r), ratio,
            sprintf("%.0f (%.0f) ms", kx[s], ix[s]), sprintf("%.1f/%.1f ms", cm[s] / r, cx[s]),
            sprintf("%.1f/%.1f", gm[s] / r, gx[s]), clicks[s] "/" cuts[s], clipped[s]
    }
}' "$voice_log"
rm -f "$voice_log"
[ "$what" = voice ] && exit 0
testenv_start pulseaudio >/dev/null
if [ "$what" = all ]; then
    echo "== expression"; "$build/bin/bench_expression" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    echo "== update"; "$build/bin/bench_update"
fi
echo "== start-up against a bare Qt window with the same Chinese text (exec to first paint, Xvfb, interleaved runs; banner host unreachable, update check included in the peak)"
programs=("minimal=$build/bin/bench_minimal_window" "tessarin=$build/bin/tessarin")
xvfb-run -a -s "-screen 0 800x600x24" python3 "$root/bench/startup.py" \
    "$build/bin/libfirstpaint_probe.so" "${STARTUP_RUNS:-11}" "${programs[@]}"
echo "== GUI thread while the banner starts (page on loopback) and the update check runs, one core busy"
xvfb-run -a -s "-screen 0 800x600x24" env QT_QPA_PLATFORM=xcb "$build/bin/bench_banner" "${GAP_ROUNDS:-3}"
[ "$what" = startup ] && exit 0
echo "== banner memory with pages that grow without end (MB, peak)"
xvfb-run -a -s "-screen 0 800x600x24" env QT_QPA_PLATFORM=xcb "$root/bench/banner-memory.sh" "$build"
echo "== rewriting fuzz"; "$root/bench/fuzz-rewriting.sh" 200000
