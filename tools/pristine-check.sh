#!/usr/bin/env bash
# What a newcomer meets: a fresh Debian 12 (debootstrap minbase with ca-certificates, git
# and sudo, kept under /var/cache/tessarin/clean-roots) where a user with sudo clones the
# project and runs the README's `tools/dev.sh run`, with no display. Checks that it builds,
# shows the window on Xvfb (the screenshot), and installed only what building and running
# need. Takes a while (a whole build without a compiler cache); not part of the test suite.
# Needs root.
#   tools/pristine-check.sh [SCREENSHOT.png]     clones this repository's HEAD
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/clean-root.sh
source "$repo/tools/clean-root.sh"
cleanroot_enter "$0" "$@"
shot_out=${1:-/tmp/tessarin-pristine-screenshot.png}
work=$(mktemp -d /tmp/tessarin-pristine.XXXXXX)
trap 'cleanroot_remove "$work/root"; rm -rf --one-file-system "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
started=$(date +%s)

cleanroot_base minbase && cleanroot_base pristine minbase cleanroot_install ca-certificates git sudo ||
    fail "no pristine root"
echo "pristine root ready: $(($(date +%s) - started)) s"
root=$work/root
cleanroot_overlay pristine "$root"
# The user's apt runs on its own: it gets a copy of the downloads kept so far.
export CLEANROOT_OWN_ARCHIVES=1
cp "$CLEANROOT_CACHE"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
cleanroot_run "$root" useradd --create-home --shell /bin/bash newcomer
echo "newcomer ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/newcomer"
chmod 440 "$root/etc/sudoers.d/newcomer"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts" # as the installer writes it; sudo looks it up
git clone -q --no-hardlinks "$repo" "$root/home/newcomer/tessarin"
cleanroot_run "$root" chown -R newcomer:newcomer /home/newcomer/tessarin
before=$(cleanroot_run "$root" dpkg-query -W -f='${Package}\n' | sort)

# The README's command, its output stamped with the seconds since it started.
echo "tools/dev.sh run:"
run_start=$(date +%s)
{
    status=0
    cleanroot_run "$root" --user newcomer bash -c 'cd ~/tessarin && tools/dev.sh run' || status=$?
    echo $status >"$work/status"
} 2>&1 |
    while IFS= read -r line; do printf '%5d s  %s\n' $(($(date +%s) - run_start)) "$line"; done |
    tee "$work/run.log" | grep -vE '^ *[0-9]+ s  \[ *[0-9]+%\]' || true
[ "$(cat "$work/status")" -eq 0 ] || fail "tools/dev.sh run failed"
echo "tools/dev.sh run took $(($(date +%s) - run_start)) s"

shot=$root/home/newcomer/tessarin/build/tessarin-screenshot.png
[ -s "$shot" ] || fail "no screenshot"
cp "$shot" "$shot_out"
# A window, not a blank screen: the calculator's cream panel is on it.
cream=$(/usr/bin/convert "$shot" -fill black +opaque 'rgb(255,251,240)' -fill white -opaque 'rgb(255,251,240)' \
    -format '%[fx:mean*w*h]' info:)
[ "${cream%.*}" -gt 10000 ] || fail "the screenshot shows no calculator window ($cream cream pixels)"
echo "screenshot with the window: $shot_out"

# What run brought in, by name; none of the test tools, one sound server.
cleanroot_run "$root" dpkg-query -W -f='${Package}\n' | sort >"$work/after"
comm -13 <(echo "$before") "$work/after" >"$work/added"
echo "run installed $(wc -l <"$work/added") packages (with their dependencies)"
explicit=$(sed -n 's/^ *[0-9]* s  Installing: //p' "$work/run.log")
echo "asked for: $explicit"
for tool in weston orca lintian debhelper xdotool pulseaudio; do
    ! grep -qx "$tool" "$work/added" || fail "run installed the test tool $tool"
done
grep -qx pipewire-pulse "$work/added" || fail "run installed no sound server"
echo "total: $(($(date +%s) - started)) s"
