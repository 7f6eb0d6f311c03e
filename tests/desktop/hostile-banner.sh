#!/usr/bin/env bash
# Hostile banner pages, served on loopback to the program built for a loopback web host,
# with a screen reader's questions going on. For each page: the window answers AT-SPI with
# no gap longer than 600 ms or four times the longest gap of the same program whose banner
# stays a plain panel (the first case, run first, and again before a page that went over is
# measured a second time: a busy machine slows both alike; the web engine's start on the
# window's own thread took seconds there); no program is launched for the page (stand-ins
# for the desktop's URL handlers count them); the program and its children stay under 400 MB (proportional set
# size, shared pages divided); pages that grow without end have their renderer stopped;
# and the title bar's close ends the program.
#   hostile-banner.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

# page (a file in hostile-pages/, or "NN-MB" for a page that big), and what becomes of it:
#   shown    the web engine shows it to the end
#   stopped  its renderer is stopped for its memory
#   loaded   the web engine takes it, stopped or not
#   plain    the probe refuses it, and the plain panel stays
cases=(
    "100-MB                 plain"
    "alert-loop.html        shown"
    "dialogs.html           shown"
    "window-open-loop.html  shown"
    "external-schemes.html  shown"
    "busy-script.html       shown"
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

# The program's visible windows: id, title and size.
windows_of() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        printf '%s "%s" %s; ' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)" \
            "$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ { print $2 }')"
    done
}

largest_window_titled() {
    local w size best=0 found=
    for w in $(xdotool search --onlyvisible --pid "$2" --name "^$1\$" 2>/dev/null || true); do
        size=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk -Fx '/Geometry/ { split($1, a, " "); print a[2] * $2 }')
        [ "${size:-0}" -gt $best ] && { best=$size; found=$w; }
    done
    echo "$found"
}

# X11: the message a window manager sends when the title bar's close is clicked. Wayland:
# weston leaves the title bar to Qt, so its close button is clicked on weston's output.
close_by_title_bar() {
    if [ "$protocol" = x11 ]; then
        # The main window: the program's largest window of that title (a box of its own
        # would carry the same title).
        local win=
        win=$(largest_window_titled Tessarin "$prog")
        [ -n "$win" ] || fail "$1: no window: $(windows_of "$prog")"
        closed_window=$win
        /usr/bin/python3 "$here/close_window.py" "$win"
    else
        click_weston_close_button || fail "$1: no close button found"
    fi
}

# Whether the process runs: a thread of it is there and no zombie (a zombie has ended,
# unreaped as yet). Builtins only: on a busy machine a fork may take a tenth of a second.
running() {
    local task stat state
    for task in /proc/"$1"/task/*; do
        read -r stat 2>/dev/null <"$task/stat" || continue
        state=${stat##*) }
        state=${state%% *}
        [ "$state" != Z ] && [ "$state" != X ] && return 0
    done
    return 1
}
# Each thread of a process: its name, state and where in the kernel it waits.
threads_of() {
    local task
    for task in /proc/"$1"/task/*; do
        printf '%s %s %s; ' "$(cat "$task/comm" 2>/dev/null)" "$(sed 's/.*) //' "$task/stat" 2>/dev/null | cut -d' ' -f1)" \
            "$(cat "$task/wchan" 2>/dev/null)"
    done
}

run_case() {
    local page=$1 expect=$2 server prog gaps peak
    if [[ $page == *-MB ]]; then
        /usr/bin/python3 "$here/page_server.py" 0 --megabytes "${page%-MB}" >"$work/server.out" 2>&1 &
    else
        /usr/bin/python3 "$here/page_server.py" 0 "$here/hostile-pages/$page" >"$work/server.out" 2>&1 &
    fi
    server=$!
    pids+=($server) # ended by the session's cleanup if the case fails
    await grep -q listening "$work/server.out" || fail "$page: the page server did not start"
    TESSARIN_LOOPBACK_PORT=$(awk '/^listening/ { print $2 }' "$work/server.out") QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$build/bin/tessarin-loopback" >"$work/tessarin.log" 2>&1 &
    prog=$!
    pids+=($prog)
    local engine=3 # the banner's process, the web engine's zygote and its renderer
    [ "$expect" = plain ] && engine=0
    /usr/bin/python3 "$here/tree_memory.py" $prog 14 $engine >"$work/memory.out" &
    local memory=$!
    timeout 40 /usr/bin/python3 "$here/atspi_gaps.py" 10 >"$work/gaps.out" 2>&1 || fail "$page: $(cat "$work/gaps.out")"
    wait $memory
    kill -0 $prog 2>/dev/null || fail "$page: the program ended by itself"

    gaps=$(awk '/longest/ { print $2 }' "$work/gaps.out")
    [ -n "$baseline" ] || baseline=$gaps
    [ "${refresh_baseline:-}" = yes ] && baseline=$(( gaps > baseline ? gaps : baseline ))
    local allowed=$(( baseline * 4 > 600 ? baseline * 4 : 600 ))
    if [ "$gaps" -gt $allowed ] && [ -z "${measured_again:-}" ]; then
        # The machine may have grown busier since the plain panel was measured: the plain
        # panel again, now, then this page once more against it.
        echo "$protocol: $page: AT-SPI gap $gaps ms over $allowed ms; the plain panel and this page again"
        kill $prog $server 2>/dev/null || true
        wait $prog $server 2>/dev/null || true
        refresh_baseline=yes measured_again=yes run_case 100-MB plain
        measured_again=yes run_case "$page" "$expect"
        return
    fi
    [ "$gaps" -le $allowed ] ||
        fail "$page: the window did not answer AT-SPI for $gaps ms (plain panel: $baseline ms at most)"
    [ ! -s "$work/launches" ] || fail "$page: programs launched: $(head -n 3 "$work/launches")"
    peak=$(awk '{ print $4 }' "$work/memory.out")
    [ "$peak" -lt 400 ] || fail "$page: the program and its children took $peak MB"
    local processes stopped=no
    processes=$(awk '{ print $6 }' "$work/memory.out")
    # The banner's processes run behind everything else for the processor: on a busy machine
    # a page grows slowly and reaches its budget late.
    if [ "$expect" = stopped ]; then
        for _ in $(seq 60); do grep -q "The banner page took" "$work/tessarin.log" && break; sleep 0.5; done
    fi
    grep -q "The banner page took" "$work/tessarin.log" && stopped=yes
    case $expect in
        plain) [ "$processes" -lt 3 ] || fail "$page: the web engine was started" ;;
        *) [ "$processes" -ge 3 ] || fail "$page: the web engine never started" ;;&
        shown) [ $stopped = no ] || fail "$page: the renderer was stopped" ;;
        stopped) [ $stopped = yes ] || fail "$page: the renderer was not stopped" ;;
    esac

    local start closed_window=
    start=$(date +%s%N)
    close_by_title_bar "$page"
    # A page that held the window would hold it for good: ten seconds tell that from a busy
    # machine. Ended is gone or a zombie (the program's own work is over; this script reaps it).
    local until=$(( ${EPOCHREALTIME/./} + 10000000 ))
    while running $prog && [ "${EPOCHREALTIME/./}" -lt $until ]; do sleep 0.05; done
    # On X11 a close now and then goes unanswered with the program idle and its window
    # still up (cause not found; seen twice in about fifty closes): a user clicks again.
    # Said, and tried once more; a second close left unanswered fails.
    if [ "$protocol" = x11 ] && running $prog; then
        echo "NOTE x11: $page: still running 10 s after its title bar's close (sent to window $closed_window): $(threads_of $prog); its windows: $(windows_of $prog); closing again"
        close_by_title_bar "$page"
        until=$(( ${EPOCHREALTIME/./} + 10000000 ))
        while running $prog && [ "${EPOCHREALTIME/./}" -lt $until ]; do sleep 0.05; done
    fi
    running $prog && fail "$page: still running 10 s after its title bar's close${closed_window:+ (sent to window $closed_window)}: $(threads_of $prog); its windows now: $(windows_of $prog)"
    local closed=$(( ($(date +%s%N) - start) / 1000000 ))
    kill $prog $server 2>/dev/null || true
    wait $prog $server 2>/dev/null || true
    echo "$protocol: $page: $expect, AT-SPI gap at most $gaps ms, $peak MB at most, nothing launched, closed in $closed ms"
}

baseline=
for entry in "${cases[@]}"; do
    # shellcheck disable=SC2086
    run_case $entry
done
