#!/usr/bin/env bash
# Installs into a temporary prefix and checks the installed tree: files in place, both
# validators, and the installed program opening its own prompt and update library.
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/tessarin-install.XXXXXX)
prefix=$work/prefix
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
app=$prefix/lib/tessarin
for f in bin/tessarin lib/tessarin/tessarin lib/tessarin/libupdate.so lib/tessarin/tessarin-script lib/tessarin/tessarin-update \
         lib/tessarin/tessarin-banner "lib/tessarin/play/5.WAV" \
         "lib/tessarin/play/清除.WAV" share/applications/org.tessarin.Tessarin.desktop \
         share/metainfo/org.tessarin.Tessarin.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.tessarin.Tessarin.svg; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256; do
    [ -e "$prefix/share/icons/hicolor/${size}x${size}/apps/org.tessarin.Tessarin.png" ] || fail "icon $size"
done
[ "$(readlink -f "$prefix/bin/tessarin")" = "$(readlink -f "$app/tessarin")" ] || fail "bin link"
desktop-file-validate "$prefix/share/applications/org.tessarin.Tessarin.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tessarin.Tessarin.metainfo.xml" >/dev/null
echo "installed tree and validators: ok"

# The installed program, started through its bin link, opens its own prompt on a key.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=127.0.0.1:9" # the banner reaches loopback only
timeout 120 xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    prefix=$1 app=$2 out=$3
    inotifywait -q -m -e open --format %f "$app/play" >"$out/opened" &
    watcher=$!
    "$prefix/bin/tessarin" >"$out/log" 2>&1 &
    pid=$!
    trap "kill $pid $watcher 2>/dev/null; wait" EXIT
    win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tessarin$" | head -n 1)
    grep -q "libupdate.so" /proc/$pid/maps && echo "at start" >"$out/updatelib-early"
    for _ in $(seq 100); do # loaded at the update tick, five seconds after start
        grep -q "$app/libupdate.so" /proc/$pid/maps && { echo yes >"$out/updatelib"; break; }
        sleep 0.1
    done
    echo "window: $win" >"$out/window"
    xdotool windowfocus --sync "$win"
    xdotool mousemove --window "$win" 100 20 click 1
    sleep 0.5
    xdotool key c
    sleep 1
' _ "$prefix" "$app" "$work" || true
[ -s "$work/updatelib" ] || fail "installed program did not load $app/libupdate.so"
[ ! -e "$work/updatelib-early" ] || fail "libupdate.so was loaded at start, not at the update tick"
# No search path at all: an empty entry would search the current directory.
if readelf -d "$app/tessarin" | grep -E "R(UN)?PATH" | grep -qE "\[:|::|:\]|\[\]"; then
    fail "empty search path entry: $(readelf -d "$app/tessarin" | grep -E "R(UN)?PATH")"
fi
grep -qx "清除.WAV" "$work/opened" || { cat "$work/log" "$work/window" "$work/opened" >&2; fail "no installed prompt opened on a key"; }
echo "installed program found its prompt and update library: ok"
