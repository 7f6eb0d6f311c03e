#!/usr/bin/env bash
# Number-pad keys typed at 0.1 s into the real program while a screen reader that answers
# every key slowly (a synchronous AT-SPI key listener, 30 ms a key; TESSARIN_READER_DELAY
# in seconds to try others) is attached: every key must reach the display. The reader must
# also hear them, or the test proves nothing.
#   keys-with-reader.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

start_accessible_display "$protocol"
/usr/bin/python3 "$here/slow_reader.py" "${TESSARIN_READER_DELAY:-0.03}" >"$work/reader.out" 2>"$work/reader.log" &
pids+=($!)
await grep -q listening "$work/reader.out" || fail "the screen reader did not start"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/bin/tessarin" >"$work/tessarin.log" 2>&1 &
pids+=($!)
focus_program_window

display() { /usr/bin/python3 "$here/read_display.py"; }
"$here/xkeys.py" Num_Lock
ready() { "$here/xkeys.py" KP_1; sleep 0.5; [ "$(display)" != 0 ]; }
await ready || fail "the window never took a key: display '$(display)'"
"$here/xkeys.py" KP_Decimal KP_Subtract # start afresh: 1 - ...; the display then shows what is typed
sleep 1
"$here/xkeys.py" --gap 0.1 KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 KP_0 KP_1 KP_2
got=""
settled() { got=$(display); [ "$got" = 123456789012 ]; }
await settled || fail "typed 123456789012, the display shows '$got' ($(grep -c . "$work/tessarin.log" || true) log lines: $(head -c 300 "$work/tessarin.log"))"
# The reader tells its count once a second.
heard_all() {
    heard=$(grep -o 'heard [0-9]*' "$work/reader.log" | tail -n 1 | cut -d' ' -f2)
    [ "${heard:-0}" -ge 24 ]
}
await heard_all || fail "the screen reader heard ${heard:-no} key events, not the 24 typed"
echo "$protocol: 12 keys at 0.1 s with a slow screen reader attached all reached the display"
