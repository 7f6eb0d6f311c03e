# A private desktop session for one test, sourced by the desktop tests: a work folder,
# the processes to end, and a display server of the protocol asked for.
#   start_display x11|wayland    X11: Xvfb; Wayland: weston's X11 backend inside Xvfb,
#                                which gives it a keyboard seat fed by the X server.

# Every process of the session carries the folder in its environment, and the folder names
# the script that owns it: when CTest ends the script on a timeout, before its cleanup,
# sweep-sessions.sh (the desktop tests' cleanup fixture) finds what was left by these.
work=$(mktemp -d "${TESSARIN_DESKTOP_TMP:-/tmp}/tessarin-desktop.XXXXXX")
chmod 700 "$work"
export TESSARIN_DESKTOP_WORK=$work
echo "$$ $(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f20)" >"$work/owner"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL (${protocol:-}): $*" >&2
    for log in "$work"/*.log; do echo "--- $log" >&2; tail -n 20 "$log" >&2; done
    exit 1
}
# Waits until the command succeeds, up to about ten seconds.
await() {
    await_seconds 10 "$@"
}
await_seconds() { # seconds command...
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=127.0.0.1:9" # the banner reaches loopback only
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Xvfb picks a free display number itself and says which once it listens: a number of our
# own choosing could belong to another server, and then xdpyinfo, weston and the keys sent
# would all go to that one.
start_display() {
    local xvfb
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=($xvfb)
    await grep -q '^[0-9][0-9]*$' "$work/display" || fail "Xvfb did not start"
    export DISPLAY=:$(cat "$work/display")
    kill -0 "$xvfb" 2>/dev/null && xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY is not answering"
    if [ "$1" = wayland ]; then
        export XDG_RUNTIME_DIR=$work
        # With its protocol log: what it sent tells when a window has the keyboard.
        weston --backend=x11-backend.so --socket=wayland-tessarin --width=800 --height=600 \
            --idle-time=0 --logger-scopes=log,proto >"$work/weston.log" 2>&1 &
        pids+=($!)
        await test -S "$work/wayland-tessarin" || fail "weston did not start"
        export WAYLAND_DISPLAY=wayland-tessarin QT_QPA_PLATFORM=wayland
        # weston passes keys on only while its window has the X focus. Given now, before any
        # client: when the X focus moves later, weston takes the keyboard from the client
        # and, if the client answers before the focus is back, never returns it.
        await weston_window >/dev/null || fail "weston's window did not appear"
        xdotool windowfocus --sync "$(weston_window)" || fail "weston's window did not take the X focus"
    else
        export QT_QPA_PLATFORM=xcb
    fi
}

# A session bus of its own and the accessibility bus that desktops run (at-spi2-core) on it,
# then the display server.
start_accessible_display() {
    # Not forked: a child of the script, which CTest ends with it.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/session-bus
    dbus-daemon --session --nofork --nosyslog --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    await test -S "$work/session-bus" || fail "the session bus did not start"
    start_display "$1"
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
    pids+=($!)
    sleep 1
}

# The window that takes the keys, given the keyboard: on Wayland the compositor's own
# window on the X server, which hands its keyboard to the focused client.
focus_program_window() {
    if [ "$protocol" = wayland ]; then
        win=$(weston_window)
    else
        win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Tessarin$" | head -n 1 || true)
    fi
    [ -n "$win" ] || fail "no window"
    if [ "$protocol" = wayland ]; then
        # weston gives the keyboard to the window it maps; wait for that instead of guessing
        # a time. The X focus stays where start_display put it (see there).
        [ "$(xdotool getwindowfocus)" = "$((win))" ] || xdotool windowfocus --sync "$win"
        await_seconds 30 keyboard_entered ||
            fail "weston never gave the program's window its keyboard in 30 s: $(weston_keyboard_events)"
        return
    fi
    sleep 3 # the window maps and takes the focus
    xdotool mousemove --window "$win" 5 5
    xdotool windowfocus --sync "$win" 2>/dev/null || true
}
weston_window() {
    xwininfo -root -children | awk '/"Weston Compositor/ { print $1; found = 1; exit } END { exit !found }'
}

# Clicks the close button that weston draws on a window, found in a picture of weston's
# output by wayland_close_button.py (given these arguments). False if none is found.
click_weston_close_button() {
    local output x y
    output=$(weston_window) || return 1
    read -r x y < <(import -window "$output" -depth 8 ppm:- | /usr/bin/python3 "$here/wayland_close_button.py" "$@") ||
        return 1
    # In from outside weston's output (1024x768 screen, 800x600 output): weston takes the
    # pointer's position only once the pointer has entered its window.
    xdotool mousemove 1000 740
    sleep 0.2
    xdotool mousemove --window "$output" "$x" "$y"
    sleep 0.3
    xdotool click 1
}

# From weston's protocol log: its keyboard's last focus event was
# an enter into a client's surface.
keyboard_entered() {
    grep -E 'wl_keyboard@[0-9]+\.(enter|leave)\(' "$work/weston.log" 2>/dev/null | tail -n 1 |
        grep -qE 'wl_keyboard@[0-9]+\.enter\('
}
weston_keyboard_events() {
    echo "X input focus: $(xdotool getwindowfocus 2>&1) (weston's window: $win);" \
        "weston's last keyboard and window events:"
    grep -E 'wl_keyboard@[0-9]+\.(enter|leave|key)\(|xdg_toplevel@[0-9]+\.configure\(' "$work/weston.log" | tail -n 6
}
