#!/usr/bin/env bash
# Memory of the program and its children (peak proportional set size, shared pages divided)
# with banner pages that grow without end, against a plain Qt WebEngine view of the same
# page. Runs alternate between the two, on Xvfb, for 12 s each.
#   banner-memory.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$1
rounds=${2:-2}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pages=$root/tests/desktop/hostile-pages
port=28417
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=127.0.0.1:9"

peak_of() { # command...: the peak in MB
    "$@" >/dev/null 2>&1 &
    local pid=$!
    python3 "$root/tests/desktop/tree_memory.py" $pid 12 | awk '{ print $4 }'
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
}

printf '%-22s %8s %10s %8s\n' page tessarin "plain view" ratio
for page in growing-dom.html script-heap.html canvases.html big-frames.html; do
    said=$(mktemp)
    python3 "$root/tests/desktop/page_server.py" $port "$pages/$page" >"$said" 2>&1 &
    server=$!
    # The program asks for the page once: the server must be listening first.
    for _ in $(seq 100); do grep -q listening "$said" && break; sleep 0.1; done
    rm -f "$said"
    for round in $(seq "$rounds"); do
        ours=$(peak_of "$build/bin/tessarin-loopback")
        theirs=$(peak_of "$build/bin/bench_plain_browser" "http://127.0.0.1:$port/gg/250-60.html")
        printf '%-22s %8s %10s %8s\n' "$page" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
    done
    kill $server
    wait $server 2>/dev/null || true
done
