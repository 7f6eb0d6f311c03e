#!/usr/bin/env bash
# Builds the Debian package in a clean root from its own Build-Depends and runs its
# debian/tests there on the installed package (clean-root-package.sh), holds it to lintian
# (no error, no warning), then starts the program from the package's unpacked contents on
# Xvfb: it plays a prompt on the test sound server and finds its own prompts, script worker
# and libraries. As root it also installs and purges the package here.
#   check-package.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
source "$here/../desktop/session.sh"
[ -n "${PULSE_SERVER:-}" ] || fail "no PULSE_SERVER: run through tools/dev.sh test"
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "SKIP: the clean-root build needs root or sudo without a password"
    exit 77
fi
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi; }

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
echo "clean-root build and installed-package tests:"
as_root "$here/clean-root-package.sh" "$source_dir" "$work/src" || fail "clean-root package check"
as_root chown -R "$(id -u):$(id -g)" "$work/src"
deb=$work/src/tessarin_${version}_amd64.deb
dbgsym=$work/src/tessarin-dbgsym_${version}_amd64.deb
[ -f "$deb" ] || fail "no package built"
[ -f "$dbgsym" ] || fail "no debug symbols package"
echo "built $(basename "$deb") and $(basename "$dbgsym")"

lintian --fail-on error,warning --info "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log" | head -n 20)"
echo "lintian: no error, no warning ($(grep -c '^[IPX]:' "$work/lintian.log" || true) notes)"

contents=$(dpkg-deb -c "$deb")
for f in ./usr/share/doc/tessarin/copyright ./usr/share/doc/tessarin/changelog.gz \
         ./usr/share/man/man1/tessarin.1.gz ./usr/lib/tessarin/tessarin ./usr/lib/tessarin/tessarin-script \
         ./usr/lib/tessarin/libupdate.so ./usr/lib/tessarin/tessarin-update ./usr/lib/tessarin/tessarin-banner; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libpulse0 libsndfile1 libspeexdsp1 libcurl4 libqt6widgets6 libqt6qml6 libqt6webenginewidgets6 fonts-arphic-uming; do
    grep -q "$needed" <<<"$depends" || fail "package does not depend on $needed"
done
! grep -q -- "-dev" <<<"$depends" || fail "package depends on a -dev package"
for script in postinst postrm; do
    ! dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - "./$script" 2>/dev/null | grep -q ldconfig ||
        fail "$script calls ldconfig"
done

# The unpacked contents, started through their bin link, on a display of their own.
root=$work/root
dpkg-deb -x "$deb" "$root"
app=$root/usr/lib/tessarin
start_display x11
parecord --device=@DEFAULT_MONITOR@ --rate=22050 --channels=1 --format=s16le --raw \
    "$work/sink.raw" 2>"$work/parecord.log" &
recorder=$!
pids+=($recorder)
"$root/usr/bin/tessarin" >"$work/tessarin.log" 2>&1 &
pid=$!
pids+=($pid)
win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tessarin$" | head -n 1 || true)
[ -n "$win" ] || fail "no window"
sleep 1
xdotool mousemove --window "$win" 100 20 click 1
sleep 0.3
xdotool key --window "$win" c
await grep -q "$app/libupdate.so" "/proc/$pid/maps" || fail "did not load its own libupdate.so"
xdotool mousemove --window "$win" 80 208 click 1 # the expression window starts the worker
worker() { pgrep -P "$pid" -f "^$app/tessarin-script" >/dev/null; }
await worker || fail "did not start its own script worker"
sleep 0.5
kill "$recorder" 2>/dev/null || true
sleep 0.3
loud=$(od -An -v -td2 -w2 "$work/sink.raw" | awk '$1 > 1000 || $1 < -1000 { n++ } END { print n + 0 }')
[ "${loud:-0}" -gt 1000 ] || fail "no prompt reached the sink ($loud loud samples)"
echo "unpacked package: prompt played ($loud loud samples), own worker and update library: ok"

if [ "$(id -u)" -eq 0 ] && ! dpkg -s tessarin >/dev/null 2>&1; then
    dpkg -i "$deb" >/dev/null
    [ -x /usr/lib/tessarin/tessarin ] && [ -e "/usr/lib/tessarin/play/等于.WAV" ] && [ -L /usr/bin/tessarin ] ||
        { dpkg --purge tessarin >/dev/null; fail "package installed incompletely"; }
    dpkg --purge tessarin >/dev/null
    [ ! -e /usr/lib/tessarin ] && [ ! -e /usr/bin/tessarin ] || fail "purge left files behind"
    echo "package installs and purges cleanly: ok"
fi
