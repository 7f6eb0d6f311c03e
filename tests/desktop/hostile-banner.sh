#!/usr/bin/env bash
# Hostile banner pages, served on loopback to the program built for a loopback web host,
# with a screen reader's questions going on. For each page: the window answers AT-SPI with
# no gap over 300 ms; no program is launched for the page (stand-ins for the desktop's URL
# handlers count them); the program and its children stay under 400 MB (proportional set
# size, shared pages divided); pages that grow without end have their renderer stopped;
# and, on X11, the title bar's close ends the program within 2 s.
#   hostile-banner.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
port=28417
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

# page (a file in hostile-pages/, or "NN-MB" for a page that big), and what becomes of it:
#   shown    the web engine shows it to the end
#   stopped  its renderer is stopped for its memory
#   loaded   the web engine takes it, stopped or not
#   plain    the probe refuses it, and the plain panel stays
cases=(
    "alert-loop.html        shown"
    "dialogs.html           shown"
    "window-open-loop.html  shown"
    "external-schemes.html  shown"
    "busy-script.html       shown"
    "100-MB                 plain"
    "big-frames.html        loaded"
    "growing-dom.html       stopped"
    "script-heap.html       stopped"
    "canvases.html          stopped"
)

mkdir "$work/handlers"
for handler in xdg-open xdg-email gio kde-open5 gnome-open sensible-browser x-www-browser; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/launches"\n' "$handler" "$work" >"$work/handlers/$handler"
    chmod +x "$work/handlers/$handler"
done
touch "$work/launches"
export PATH="$work/handlers:$PATH"
unset BROWSER DEFAULT_BROWSER XDG_CURRENT_DESKTOP

start_accessible_display "$protocol"

run_case() {
    local page=$1 expect=$2 server prog gaps peak
    if [[ $page == *-MB ]]; then
        /usr/bin/python3 "$here/page_server.py" $port --megabytes "${page%-MB}" >"$work/server.out" 2>&1 &
    else
        /usr/bin/python3 "$here/page_server.py" $port "$here/hostile-pages/$page" >"$work/server.out" 2>&1 &
    fi
    server=$!
    await grep -q listening "$work/server.out" || fail "$page: the page server did not start"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/bin/tessarin-loopback" >"$work/tessarin.log" 2>&1 &
    prog=$!
    /usr/bin/python3 "$here/tree_memory.py" $prog 14 >"$work/memory.out" &
    local memory=$!
    timeout 40 /usr/bin/python3 "$here/atspi_gaps.py" 10 >"$work/gaps.out" 2>&1 || fail "$page: $(cat "$work/gaps.out")"
    wait $memory
    kill -0 $prog 2>/dev/null || fail "$page: the program ended by itself"

    gaps=$(awk '/longest/ { print $2 }' "$work/gaps.out")
    [ "$gaps" -le 300 ] || fail "$page: the window did not answer AT-SPI for $gaps ms"
    [ ! -s "$work/launches" ] || fail "$page: programs launched: $(head -n 3 "$work/launches")"
    peak=$(awk '{ print $4 }' "$work/memory.out")
    [ "$peak" -lt 400 ] || fail "$page: the program and its children took $peak MB"
    local processes stopped=no
    processes=$(awk '{ print $6 }' "$work/memory.out")
    grep -q "The banner page took" "$work/tessarin.log" && stopped=yes
    case $expect in
        plain) [ "$processes" -lt 3 ] || fail "$page: the web engine was started" ;;
        *) [ "$processes" -ge 3 ] || fail "$page: the web engine never started" ;;&
        shown) [ $stopped = no ] || fail "$page: the renderer was stopped" ;;
        stopped) [ $stopped = yes ] || fail "$page: the renderer was not stopped" ;;
    esac

    local closed=""
    if [ "$protocol" = x11 ]; then
        local win start
        win=$(xdotool search --onlyvisible --name "^Tessarin$" | head -n 1)
        [ -n "$win" ] || fail "$page: no window"
        start=$(date +%s%N)
        /usr/bin/python3 "$here/close_window.py" "$win"
        for _ in $(seq 40); do kill -0 $prog 2>/dev/null || break; sleep 0.05; done
        kill -0 $prog 2>/dev/null && fail "$page: still running 2 s after its title bar's close"
        closed=", closed in $(( ($(date +%s%N) - start) / 1000000 )) ms"
    fi
    kill $prog $server 2>/dev/null || true
    wait $prog $server 2>/dev/null || true
    echo "$protocol: $page: $expect, AT-SPI gap at most $gaps ms, $peak MB at most, nothing launched$closed"
}

for entry in "${cases[@]}"; do
    # shellcheck disable=SC2086
    run_case $entry
done
