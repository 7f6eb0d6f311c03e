#!/usr/bin/env bash
# The real program in a Chinese interface on a real display server (X11 or Wayland), read
# over AT-SPI with the accessibility bus that desktops run (at-spi2-core), as Orca would.
#   accessibility.sh BUILD_DIR x11|wayland
set -euo pipefail
build=$1
protocol=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
source "$here/session.sh"

start_accessible_display "$protocol"

LANG=zh_CN.UTF-8 LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$build/bin/tessarin" >"$work/tessarin.log" 2>&1 &
pids+=($!)
# Debian's Python, which has the GObject bindings (another python3 may come first on PATH).
timeout 60 /usr/bin/python3 "$here/atspi_names.py" || fail "accessibility tree"
