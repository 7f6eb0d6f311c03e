#!/usr/bin/env bash
# Types number-pad keys into the real program on a real display server, X11 (Xvfb) or
# Wayland (weston's X11 backend inside Xvfb, which gives it a keyboard seat), and checks
# which prompts it opened, in order, and that sound reached the sink.
#   keys-on-display.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
exe=$build/bin/tessarin
play=$build/bin/play
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no PULSE_SERVER: run through tools/dev.sh test"
start_display "$protocol"

inotifywait -q -m -e open --format %f "$play" >"$work/opened" 2>"$work/inotify.log" &
pids+=($!)
parecord --device=@DEFAULT_MONITOR@ --rate=22050 --channels=1 --format=s16le --raw \
    "$work/sink.raw" 2>"$work/parecord.log" &
recorder=$!
pids+=($recorder)
sleep 0.5 # both watchers attach

"$exe" >"$work/tessarin.log" 2>&1 &
program=$!
pids+=($program)

focus_program_window

press() { "$here/xkeys.py" "$@"; sleep 0.3; }
# The prompt files opened since the list was last emptied. Emptying it leaves inotifywait
# writing at its old offset (a run of NULs before), and an open of the folder itself has
# no name: neither is a prompt.
opened() { tr -d '\0' <"$work/opened" | grep -v '^$' | tr '\n' ' ' | sed 's/ $//'; }

# Ready when a key is heard: keypad plus until its prompt opens (a pending addition of 0
# changes no result below).
sent=0
ready() { press KP_Add && sent=$((sent + 1)); grep -q "加.WAV" "$work/opened"; }
# What each side saw when no key arrived: the test (keys sent, X focus, prompts opened), the
# compositor (its keyboard's focus and the keys it passed on to the program) and the program
# (whether it runs, which prompts it opened; its log follows).
why_no_key() {
    echo "the test sent $sent keypad-plus keys; prompts opened: '$(opened)'"
    echo "X input focus: $(xdotool getwindowfocus getwindowname 2>&1 | tr '\n' ' ')(keys went to $win)"
    echo "the program is $(kill -0 "$program" 2>/dev/null && echo running || echo gone)"
    if [ "$protocol" = wayland ]; then
        echo "weston's keyboard: $(grep -cE 'wl_keyboard@[0-9]+\.key\(' "$work/weston.log") keys sent to clients," \
            "$(grep -cE 'wl_keyboard@[0-9]+\.enter\(' "$work/weston.log") enters; the last focus events:"
        grep -E 'wl_keyboard@[0-9]+\.(enter|leave)\(|xdg_toplevel@[0-9]+\.configure\(' "$work/weston.log" | tail -n 6
        echo "weston's last keys: $(grep -E 'wl_keyboard@[0-9]+\.key\(' "$work/weston.log" | tail -n 2 | tr '\n' ' ')"
    fi
}
await ready || fail "the window never took a key: $(why_no_key)"
sleep 0.5
: >"$work/opened"

# Num Lock off (as the server starts): keypad 7 and 5 do nothing, nor does the main
# keyboard's 5; keypad plus still works.
press KP_7 KP_5 5
press KP_Add
await grep -q "加.WAV" "$work/opened" || fail "keypad plus with Num Lock off: opened '$(opened)'"
[ "$(opened)" = "加.WAV" ] || fail "Num Lock off or main keyboard acted: '$(opened)'"
: >"$work/opened"

press Num_Lock
press KP_1 KP_Decimal KP_5 KP_Add KP_2 KP_Enter
want="1.WAV 10.WAV 5.WAV 加.WAV 2.WAV 等于.WAV 3.WAV 10.WAV 5.WAV"
opened_all() { [ "$(opened)" = "$want" ]; }
await opened_all || fail "expected '$want', opened '$(opened)'"
sleep 0.5

# Held down while the display server repeats it, a key acts once, when it is let go; also
# with both cores busy, when the window takes each repeat late.
busy() { timeout "$1" sh -c 'while :; do :; done' & timeout "$1" sh -c 'while :; do :; done' & }
for key in KP_7 KP_Add; do
    : >"$work/opened"
    busy 3
    press "$key@2.5"
    want=$([ "$key" = KP_7 ] && echo 7.WAV || echo 加.WAV)
    await opened_all || fail "$key held for 2.5 s opened '$(opened)'"
    sleep 0.5 # and nothing more after it
    opened_all || fail "$key held for 2.5 s opened '$(opened)'"
done
press Num_Lock

if [ "$protocol" = x11 ]; then
    # The expression window's title is its own, with nothing appended.
    xdotool mousemove --window "$win" 80 208 click 1
    form2=$(timeout 10 xdotool search --sync --onlyvisible --name "表达式计算器" | head -n 1 || true)
    [ -n "$form2" ] || fail "the expression window did not open"
    title=$(xdotool getwindowname "$form2")
    [ "$title" = "表达式计算器" ] || fail "expression window title '$title'"
    xdotool windowclose "$form2" 2>/dev/null || xdotool key --window "$form2" alt+F4
fi
sleep 1

kill "$recorder" 2>/dev/null || true # flushes the recording
sleep 0.3
loud=$(od -An -v -td2 -w2 "$work/sink.raw" | awk '$1 > 1000 || $1 < -1000 { n++ } END { print n + 0 }')
loud=${loud:-0}
[ "$loud" -gt 2205 ] || fail "no sound at the sink ($loud loud samples)"
echo "$protocol: keys and prompts ok ($(opened | wc -w) prompts, $loud loud samples on ${TESSARIN_TEST_SERVER:-the server})"
