#!/usr/bin/env bash
# What a dock or task switcher learns from the running program, read where the desktop reads
# it: on Wayland the xdg_toplevel requests the compositor receives (WAYLAND_DEBUG), on X11
# the window's properties (xprop). The app_id and WM_CLASS must name the desktop entry, and
# the fixed-size windows must say they cannot grow: the same minimum and maximum size, and
# on X11 no maximise function or button in the Motif hints that window managers follow.
#   window-identity.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
entry=$here/../../packaging/org.tessarin.Tessarin.desktop
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

start_display "$protocol"
WAYLAND_DEBUG=$([ "$protocol" = wayland ] && echo client || true) \
    "$build/bin/tessarin" >"$work/tessarin.out" 2>"$work/wayland.debug" &
pids+=($!)

# Tab reaches the expression button, Space opens the window.
open_expression_window() {
    focus_program_window
    xdotool key Tab
    sleep 0.3
    xdotool key space
}

if [ "$protocol" = x11 ]; then
    win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tessarin$" | head -n 1 || true)
    [ -n "$win" ] || fail "no window"
    wm_class=$(xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
    echo "WM_CLASS: $wm_class"
    startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    [ -n "$startup_class" ] || fail "the desktop entry has no StartupWMClass"
    [ "$wm_class" = "\"tessarin\", \"$startup_class\"" ] ||
        fail "WM_CLASS $wm_class, the desktop entry's StartupWMClass is $startup_class"
    # Fixed size: the window manager's minimum and maximum are the same.
    for title in Tessarin 表达式计算器; do
        [ "$title" = Tessarin ] || { open_expression_window; sleep 1; }
        w=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1 || true)
        [ -n "$w" ] || fail "no window $title"
        hints=$(xprop -id "$w" WM_NORMAL_HINTS)
        min=$(sed -n 's/.*program specified minimum size: //p' <<<"$hints")
        max=$(sed -n 's/.*program specified maximum size: //p' <<<"$hints")
        echo "$title: minimum $min, maximum $max"
        [ -n "$min" ] && [ "$min" = "$max" ] || fail "$title can be resized: $hints"
        # flags, functions, decorations: maximise is 0x10 among the functions, 0x40 among
        # the decorations.
        read -r functions decorations < <(xprop -id "$w" _MOTIF_WM_HINTS |
            sed -n 's/.* = 0x[0-9a-f]*, \(0x[0-9a-f]*\), \(0x[0-9a-f]*\),.*/\1 \2/p')
        [ -n "$functions" ] || fail "$title has no Motif hints"
        echo "$title: Motif functions $functions, decorations $decorations"
        (((functions & 0x10) == 0 && (decorations & 0x40) == 0)) || fail "$title offers maximise"
    done
    echo "X11 window identity and fixed size: ok"
    exit 0
fi

# Wayland: each toplevel's requests, from the client's side of the connection.
# "-> xdg_toplevel@N.set_app_id("...")" and so on; the window's object number ties them.
toplevel_of() { # title
    grep -F " -> xdg_toplevel@" "$work/wayland.debug" | grep -F ".set_title(\"$1\")" |
        sed -n 's/.*xdg_toplevel@\([0-9]*\)\.set_title.*/\1/p' | tail -n 1
}
requests_of() { # toplevel request
    grep -E " -> xdg_toplevel@$1\.$2\(" "$work/wayland.debug" | sed -n "s/.*\.$2(\(.*\))\$/\1/p"
}
check_toplevel() { # title
    local id app_id min max
    for _ in $(seq 60); do [ -n "$(toplevel_of "$1")" ] && break; sleep 0.5; done
    [ -n "$(toplevel_of "$1")" ] || fail "no xdg_toplevel titled $1"
    id=$(toplevel_of "$1")
    app_id=$(requests_of "$id" set_app_id | tail -n 1)
    echo "$1: xdg_toplevel@$id app_id $app_id"
    [ "$app_id" = "\"$(basename "$entry" .desktop)\"" ] || fail "$1: app_id $app_id, the desktop entry is $(basename "$entry")"
    await test -n "$(requests_of "$id" set_max_size | tail -n 1)" || fail "$1: no maximum size"
    min=$(requests_of "$id" set_min_size | tail -n 1)
    max=$(requests_of "$id" set_max_size | tail -n 1)
    echo "$1: set_min_size($min) set_max_size($max)"
    [ -n "$min" ] && [ "$min" = "$max" ] && [ "$min" != "0, 0" ] || fail "$1 can be resized: min $min, max $max"
}
check_toplevel Tessarin

open_expression_window
check_toplevel 表达式计算器
echo "Wayland window identity and fixed size: ok"
