#!/usr/bin/env bash
# The real program in Chinese with Orca, the screen reader, set up as the README says
# (laptop layout, key echo off), on X11 or Wayland. What Orca says is read from its debug
# log, the program's prompts from the files it opens. Checked: the frame and the display's
# value on first focus; every key typed at 0.1 s and a held key reach the calculator;
# where-am-I gives the value once; the title is read; Tab and Shift+Tab onto the display
# give its value once and no selection; ÷ 0 = is heard once, after "等于"; the expression
# window opens with its name and the field's, the example on review; closed, it gives the
# focus back to the display, whose value Orca reads, and the keypad acts.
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
said_since() { spoken | tail -n +$(($1 + 1)) | tr '\n' '|'; }
# How long espeak-ng's Mandarin takes to say what Orca said since a mark, at Orca's default
# rate (speech-dispatcher's rate 0 is espeak-ng's 175 words a minute); Orca's log has no
# speech server to time it.
speech_seconds() {
    local total=0 line samples rate=22050
    while IFS= read -r line; do
        espeak-ng -v cmn -s 175 -w "$work/said.wav" "$line"
        samples=$(soxi -s "$work/said.wav")
        total=$((total + samples))
    done < <(spoken | tail -n +$(($1 + 1)))
    awk -v s="$total" -v r="$rate" 'BEGIN { printf "%.1f", s / r }'
}
await_spoken "屏幕阅读器启用" || fail "Orca did not start: $(tail -n 5 "$work/orca.debug" 2>&1)"

# The prompts the program opens, each with the time it was opened.
mkfifo "$work/opens"
inotifywait -q -m -e open --format %f "$build/bin/play" >"$work/opens" 2>"$work/inotify.log" &
pids+=($!)
while IFS= read -r name; do echo "$(date +%s.%N) $name"; done <"$work/opens" >"$work/opened" &
pids+=($!)
opened_names() { tr -d '\0' <"$work/opened" | awk 'NF == 2 { print $2 }' | tr '\n' ' ' | sed 's/ $//'; }
opened_since_mark() { opened_names | tr ' ' '\n' | grep -qx "$1"; }
opened_at() { # seconds from the last opening of $2 to the first of $1
    tr -d '\0' <"$work/opened" | awk -v a="$1" -v b="$2" '
        $2 == b { tb = $1 } $2 == a && !ta { ta = $1 } END { printf "%.2f", ta - tb }'
}
prompt_length() { soxi -D "$build/bin/play/$1.WAV" | awk '{ printf "%.2f", $1 }'; }
sleep 0.5

LANG=zh_CN.UTF-8 LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_MESSAGE_PATTERN="%{time h:mm:ss.zzz} %{message}" \
    "$build/bin/tessarin" >"$work/tessarin.log" 2>&1 &
program=$!
pids+=($program)
focus_program_window
display() { /usr/bin/python3 "$here/read_display.py"; }
keys() { "$here/xkeys.py" "$@"; }
# As its title bar's close button would: on X11 the window manager's WM_DELETE_WINDOW; on
# Wayland a click on Qt's own close button, found on weston's output by the window's colour.
expression_window_colour=239,239,239 # the style's window colour
expression_window() { # X11: the program's visible expression window, if any
    local w
    for w in $(xdotool search --onlyvisible --pid "$program" || true); do
        xprop -id "$w" _NET_WM_NAME | grep -q '"表达式计算器"' && echo "$w"
    done | tail -n 1
}
close_expression_window() {
    if [ "$protocol" = x11 ]; then
        local form2
        form2=$(expression_window)
        [ -n "$form2" ] || fail "no expression window"
        /usr/bin/python3 "$here/close_window.py" "$form2"
    else
        click_weston_close_button "$expression_window_colour" 297 ||
            fail "no close button of the expression window found"
    fi
}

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

# Where am I (Orca+Return; Caps Lock is the Orca key in the laptop layout): the value once,
# and Orca's Return is not the calculator's equals.
at=$(mark)
: >"$work/opened"
keys Caps_Lock+Return
await_spoken "123456789019" "$at" || fail "where-am-I did not give the value: $(spoken | tail -n +$((at + 1)) | tr '\n' '|')"
sleep 1
times=$(spoken | tail -n +$((at + 1)) | grep -c "123456789019" || true)
[ "$times" -eq 1 ] || fail "where-am-I gave the value $times times"
opened_since_mark 等于.WAV && fail "where-am-I's Return reached the calculator: $(opened_names)"
# Read the title bar (Orca+/).
at=$(mark)
keys Caps_Lock+slash
await_spoken "Tessarin" "$at" || fail "the title was not read: $(spoken | tail -n +$((at + 1)) | tr '\n' '|')"

# Tab and Shift+Tab onto the display: its name and value once, nothing said of a selection,
# and the first key after it is not talked over.
for back in Tab Shift_L+Tab; do
    keys Tab
    sleep 1
    at=$(mark)
    keys "$back"
    await_spoken "显示" "$at" || fail "$back did not bring Orca to the display: $(said_since "$at")"
    sleep 1.5
    times=$(spoken | tail -n +$((at + 1)) | grep -c "^123456789019" || true)
    [ "$times" -eq 1 ] || fail "$back onto the display: the value was said $times times: $(said_since "$at")"
    spoken | tail -n +$((at + 1)) | grep -q "选中" && fail "$back onto the display: $(said_since "$at")"
done
at=$(mark)
: >"$work/opened"
keys KP_Divide
await opened_since_mark 除.WAV || fail "keypad divide after Tab gave no prompt"
sleep 1.5
spoken | tail -n +$((at + 1)) | grep -q "选中" && fail "the first key after Tab: $(said_since "$at")"

# Division by zero: the program says so where the readout would start, after "等于"; Orca
# hears of the display's change as of a result's, and says it once at most.
: >"$work/opened"
at=$(mark)
keys KP_0 KP_Enter
settled() { got=$(display); [ "$got" = "除数不能为零！" ]; }
await settled || fail "123456789019 ÷ 0 =: the display shows '$got'"
await opened_since_mark 除数不能为零.WAV || fail "no prompt for the refused division: $(opened_names)"
sleep 2
[ "$(opened_names)" = "0.WAV 等于.WAV 除数不能为零.WAV" ] || fail "prompts of ÷ 0 =: $(opened_names)"
times=$(spoken | tail -n +$((at + 1)) | grep -c "除数不能为零" || true)
[ "$times" -le 1 ] || fail "Orca said the message $times times: $(said_since "$at")"
gap=$(opened_at 除数不能为零.WAV 等于.WAV)
echo "$protocol: the refusal's prompt opened $gap s after 等于's ($(prompt_length 等于) s long); Orca said it $times times"
keys d KP_5 # full reset, then a new number
settled() { got=$(display); [ "$got" = 5 ]; }
await settled || fail "D and a digit after the message: the display shows '$got'"

# The keyboard alone: Tab to the button, Space opens the expression window. Orca names the
# window and the field, not the example, which the line above the field reviews on demand.
keys Tab
sleep 1
at=$(mark)
keys space
await_spoken "请输入表达式" "$at" ||
    fail "Space did not open the expression window: $(said_since "$at")"
sleep 2.5
opening=$(spoken | tail -n +$((at + 1)))
echo "$opening" | grep -q "表达式计算器" || fail "the window was not named: $(said_since "$at")"
echo "$opening" | grep -q "例如" && fail "the example was read on opening: $(said_since "$at")"
echo "$protocol: opening the expression window, Orca said $(said_since "$at") ($(speech_seconds "$at") s in espeak-ng's Mandarin at Orca's rate)"
at=$(mark)
keys Caps_Lock+u
await_spoken "例如" "$at" || fail "the example was not reviewed on demand: $(said_since "$at")"

sleep 1
at=$(mark)
keys KP_2 KP_Multiply KP_3 Tab Tab
await_spoken "开始计算" "$at" || fail "Tab did not reach 开始计算: $(said_since "$at")"
keys space
result() { /usr/bin/python3 "$here/read_display.py" 计算结果; }
await test "$(result)" = 6 || fail "2*3 from the keyboard gave '$(result)'"
sleep 2

# Closed from its title bar, the window gives the focus back to the display: Orca names it
# with its value, and the keypad acts at once.
at=$(mark)
close_expression_window
# Now and then a close on X11 goes unanswered (as in hostile-banner.sh): said, and sent again.
if ! await_spoken "显示" "$at" && [ "$protocol" = x11 ] && [ -n "$(expression_window)" ]; then
    echo "NOTE ($protocol): the expression window was still open 10 s after its close; sent again"
    close_expression_window
fi
await_spoken "显示" "$at" || fail "after closing, Orca did not come to the display: $(said_since "$at")"
sleep 1.5
after_display=$(spoken | tail -n +$((at + 1)) | grep -n "显示" | head -n 1 | cut -d: -f1)
spoken | tail -n +$((at + after_display)) | sed -n 1,3p | grep -qx "5[.]*" ||
    fail "after closing, the display's value was not read: $(said_since "$at")"
spoken | tail -n +$((at + 1)) | grep -q "按钮" && fail "after closing, Orca was on a button: $(said_since "$at")"
keys KP_Divide KP_2 KP_Enter
settled() { got=$(display); [ "$got" = 2.5 ]; }
await settled || fail "back on the display, 5 / 2 = shows '$got'"
echo "$protocol: $(grep -c keyEventError "$work/tessarin.log" || true) of Qt's key events to Orca went unanswered in time"
echo "$protocol: Orca read the frame, the value on focus, once at where-am-I and once after Tab or Shift+Tab; the title; 14 keys and a held one reached the display; ÷ 0 was heard; the expression window opened short and gave the focus back to the display"
