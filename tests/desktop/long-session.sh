#!/usr/bin/env bash
# A desktop session as the tests make one (session bus, accessibility bus, Xvfb and weston,
# a page server, the program with its web engine) that runs until it is ended: what
# killed-session.sh has CTest end midway.
#   long-session.sh BUILD_DIR
set -euo pipefail
build=$1
protocol=wayland
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

start_accessible_display "$protocol"
/usr/bin/python3 "$here/page_server.py" 0 "$here/hostile-pages/dialogs.html" >"$work/server.out" 2>&1 &
pids+=($!)
await grep -q listening "$work/server.out" || fail "the page server did not start"
TESSARIN_LOOPBACK_PORT=$(awk '/^listening/ { print $2 }' "$work/server.out") QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$build/bin/tessarin-loopback" >"$work/tessarin.log" 2>&1 &
pids+=($!)
# Its web engine rewrites the process's environment: the check finds it by this.
echo $! >"$work/program.pid"
echo "session up"
while :; do sleep 1; done
