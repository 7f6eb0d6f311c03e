#!/usr/bin/env bash
# A desktop test that CTest ends on a timeout midway leaves nothing running: no process of
# its session (its session bus, display servers, page server, the program and its web
# engine). Its folder goes once the cleanup fixture (sweep-sessions.sh) has run. The test
# ended is a session that runs until it is ended (long-session.sh).
#   killed-session.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
check=$(mktemp -d /tmp/tessarin-killcheck.XXXXXX)
trap 'rm -rf "$check"' EXIT
export TESSARIN_DESKTOP_TMP=$check/sessions
mkdir "$TESSARIN_DESKTOP_TMP" "$check/ctest"
timeout=30

# The processes of sessions under our folder: "pid name" for each.
session_processes() {
    local environ
    for environ in $(grep -l -z "^TESSARIN_DESKTOP_WORK=$TESSARIN_DESKTOP_TMP/" /proc/[0-9]*/environ 2>/dev/null); do
        echo "$(basename "$(dirname "$environ")") $(cat "$(dirname "$environ")/comm" 2>/dev/null)"
    done
}

# CTest itself ends the test, on a list of its own.
cat >"$check/ctest/CTestTestfile.cmake" <<EOF2
add_test(killed "$here/long-session.sh" "$build")
set_tests_properties(killed PROPERTIES TIMEOUT $timeout)
EOF2
# Meanwhile, what ran in the session.
(
    while :; do session_processes | awk '{ print $2 }' >>"$check/seen"; sleep 0.5; done
) &
watcher=$!
ctest --test-dir "$check/ctest" --output-on-failure >"$check/ctest.out" 2>&1 || true
kill $watcher
wait $watcher 2>/dev/null || true

grep -q "Timeout" "$check/ctest.out" || { echo "FAIL: the test was not ended by a timeout:"; tail -n 40 "$check/ctest.out"; exit 1; }
# Processes killed with much memory take a moment to go, longer on a busy machine.
alive() { [ -e "/proc/$1" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]; }
program=$(cat "$TESSARIN_DESKTOP_TMP"/*/program.pid 2>/dev/null || true)
for _ in $(seq 100); do
    [ -z "$(session_processes)" ] && ! { [ -n "$program" ] && alive "$program"; } && break
    sleep 0.1
done
left=$(session_processes)
if [ -n "$left" ]; then
    echo "FAIL: still running after the test was ended: $(echo "$left" | tr '\n' ';')"
    kill -KILL $(echo "$left" | cut -d' ' -f1) 2>/dev/null || true
    exit 1
fi
[ -n "$program" ] || { echo "FAIL: the program never started in the session"; exit 1; }
if alive "$program"; then
    echo "FAIL: the program still runs: $(ps -o pid,ppid,stat,etime,comm -p "$program" | tail -n 1)"
    kill -KILL "$program"
    exit 1
fi
for name in dbus-daemon Xvfb weston at-spi-bus-laun; do
    grep -qx "$name" "$check/seen" ||
        { echo "FAIL: no $name ran in the session before its end: $(sort -u "$check/seen" | tr '\n' ' ')"; exit 1; }
done
ls "$TESSARIN_DESKTOP_TMP" | grep -q . || { echo "FAIL: the ended test left no folder: did it start?"; exit 1; }
"$here/sweep-sessions.sh" >"$check/sweep.out"
[ -z "$(ls "$TESSARIN_DESKTOP_TMP")" ] || { echo "FAIL: the cleanup left $(ls "$TESSARIN_DESKTOP_TMP")"; exit 1; }
echo "ended by CTest after ${timeout} s: $(sort -u "$check/seen" | tr '\n' ' ')all gone; its folder removed by the cleanup"
