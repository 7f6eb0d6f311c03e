#!/usr/bin/env bash
# The real program in a Chinese interface on a real X server, read over AT-SPI with the
# accessibility bus that desktops run (at-spi2-core), as Orca would.
#   accessibility.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tessarin-a11y.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A session bus of its own: the accessibility bus registers there.
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/dbus.pid" | head -n 1)
pids+=("$(cat "$work/dbus.pid")")
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
sleep 1

[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
LANG=zh_CN.UTF-8 LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
    "$build/bin/tessarin" >"$work/tessarin.log" 2>&1 &
pids+=($!)
# Debian's Python, which has the GObject bindings (another python3 may come first on PATH).
if ! timeout 60 /usr/bin/python3 "$here/atspi_names.py"; then
    tail -n 20 "$work"/*.log >&2
    exit 1
fi
