#!/usr/bin/env bash
# The real program in Chinese with Orca, the screen reader, set up as the README says
# (laptop layout, key echo off), on X11 or Wayland. What Orca says is read from its debug
# log. Checked: the frame and the display's value on first focus; every key typed at 0.1 s
# and a held key reach the calculator; where-am-I gives the value once; the title is read;
# Tab, Shift+Tab and Space reach the expression window and back, from the keyboard alone.
#   with-orca.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

start_accessible_display "$protocol"
mkdir "$work/orca-settings"
cp "$here/orca/user-settings.conf" "$work/orca-settings/"
# Orca's files go to folders of the test's own. What Orca says is read from its log, so it
# needs no speech server; one that it started would outlive the test, so none may start.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
echo DisableAutoSpawn >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
# Orca's Chinese comes from LANGUAGE (this machine's C library may lack zh_CN). Its log is
# written to a terminal (script's), which Python writes line by line rather than in blocks.
# Orca will not start while any other Orca of the same user runs (another run's test): as
# root it gets a PID namespace of its own, where it sees only itself, and ends with it.
own_pids=""
[ "$(id -u)" -eq 0 ] && own_pids="unshare --pid --fork --mount-proc --kill-child"
LANG=C.UTF-8 LANGUAGE=zh_CN script -qfec \
    "$own_pids orca -u '$work/orca-settings' --debug-file=/dev/tty" "$work/orca.debug" </dev/null >/dev/null 2>&1 &
pids+=($!)
spoken() { grep -o "SPEECH OUTPUT: '[^']*'" "$work/orca.debug" 2>/dev/null | cut -d"'" -f2 || true; }
await_spoken() { # text [after line]: up to 30 s (Orca is slow to start and to catch up)
    local i
    for i in $(seq 300); do
        spoken | tail -n +"$((${2:-0} + 1))" | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
mark() { spoken | wc -l; }
await_spoken "屏幕阅读器启用" || fail "Orca did not start: $(tail -n 5 "$work/orca.debug" 2>&1)"

LANG=zh_CN.UTF-8 LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/bin/tessarin" >"$work/tessarin.log" 2>&1 &
program=$!
pids+=($program)
focus_program_window
display() { /usr/bin/python3 "$here/read_display.py"; }
keys() { "$here/xkeys.py" "$@"; }

# First focus: the frame by its title, then the display by its name and its value.
await_spoken "Tessarin" || fail "Orca never named the window: $(spoken | tail -n 5 | tr '\n' '|')"
await_spoken "显示" || fail "Orca never read the display: $(spoken | tail -n 6 | tr "\n" "|")"
after_display=$(spoken | grep -n "显示" | head -n 1 | cut -d: -f1)
spoken | sed -n "$after_display,$((after_display + 2))p" | grep -qx "0[.]*" ||
    fail "the display's value was not read on focus: $(spoken | tail -n 4 | tr '\n' '|')"

# Keys at a person's pace, then one held while the server repeats it, all with Orca's key
# listener in their way.
keys Num_Lock
sleep 0.5
keys --gap 0.1 KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 KP_0 KP_1 KP_2
got=""
settled() { got=$(display); [ "$got" = 123456789012 ]; }
await settled || fail "typed 123456789012 with Orca attached, the display shows '$got'"
keys KP_Add KP_7@2.5 KP_Enter
settled() { got=$(display); [ "$got" = 123456789019 ]; }
await settled || fail "123456789012 + 7 (held 2.5 s) =: the display shows '$got'"

# Where am I (Orca+Return; Caps Lock is the Orca key in the laptop layout): the value once.
at=$(mark)
keys Caps_Lock+Return
await_spoken "123456789019" "$at" || fail "where-am-I did not give the value: $(spoken | tail -n +$((at + 1)) | tr '\n' '|')"
sleep 1
times=$(spoken | tail -n +$((at + 1)) | grep -c "123456789019" || true)
[ "$times" -eq 1 ] || fail "where-am-I gave the value $times times"
# Read the title bar (Orca+/).
at=$(mark)
keys Caps_Lock+slash
await_spoken "Tessarin" "$at" || fail "the title was not read: $(spoken | tail -n +$((at + 1)) | tr '\n' '|')"

# The keyboard alone: Tab to the button, Space opens the expression window; there Tab
# goes from the expression to the result and on to "开始计算".
at=$(mark)
keys Tab
await_spoken "表达式计算器" "$at" || fail "Tab did not reach the button"
keys space
await_spoken "请输入表达式" "$at" ||
    fail "Space did not open the expression window: $(spoken | tail -n +$((at + 1)) | tr '\n' '|')"
sleep 1
at=$(mark)
keys KP_2 KP_Multiply KP_3 Tab Tab
await_spoken "开始计算" "$at" || fail "Tab did not reach 开始计算: $(spoken | tail -n +$((at + 1)) | tr '\n' '|')"
keys space
result() { /usr/bin/python3 "$here/read_display.py" 计算结果; }
await test "$(result)" = 6 || fail "2*3 from the keyboard gave '$(result)'"

# Closed as its title bar would close it (X11: weston has no such key), the window gives
# the focus back; Shift+Tab leaves the button for the display, and the keys act again.
if [ "$protocol" = x11 ]; then
    form2=""
    for w in $(xdotool search --onlyvisible --pid "$program" || true); do
        xprop -id "$w" _NET_WM_NAME | grep -q '"表达式计算器"' && form2=$w
    done
    [ -n "$form2" ] || fail "no expression window"
    /usr/bin/python3 "$here/close_window.py" "$form2"
    sleep 1
    keys Shift_L+Tab
    sleep 0.5
    keys KP_Divide KP_3 KP_Enter
    settled() { got=$(display); [ "$got" = 41152263006.3333 ]; }
    await settled || fail "back on the display, 123456789019 / 3 = shows '$got'"
fi
echo "$protocol: Orca read the frame, the value on focus and once at where-am-I, the title; 14 keys and a held one reached the display; the expression window answered from the keyboard"
