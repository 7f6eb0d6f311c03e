#!/usr/bin/env bash
# Sets up this machine, builds, and then runs the calculator or the whole test suite.
#   tools/dev.sh run    start Tessarin (on a virtual display, with a screenshot, if none)
#   tools/dev.sh test   normal build and sanitizer build, every test against real services
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The packages of the given sections of tools/packages.txt.
listed_packages() { # section...
    awk -v want=" $* " '/^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
        /^#/ || /^$/ { next }
        index(want, " " section " ") { print }' "$root/tools/packages.txt"
}

install_missing() { # package...
    local pkg missing=()
    for pkg in "$@"; do installed "$pkg" || missing+=("$pkg"); done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Sound servers. A user keeps the one that runs (or is installed): PipeWire's or
# PulseAudio's daemon; a machine with neither gets PipeWire, Debian 12's desktop default.
sound_server() {
    if grep -qsx pipewire-pulse /proc/[0-9]*/comm; then echo pipewire
    elif grep -qsx pulseaudio /proc/[0-9]*/comm; then echo pulseaudio
    elif installed pipewire-pulse; then echo pipewire
    elif installed pulseaudio; then echo pulseaudio
    else echo pipewire
    fi
}
sound_server_packages() { # pipewire|pulseaudio
    case $1 in
    pipewire) echo pipewire-pulse wireplumber ;;
    pulseaudio) echo pulseaudio ;;
    esac
}
sound_server_user_units() { # pipewire|pulseaudio
    case $1 in
    pipewire) echo pipewire-pulse.service pipewire-pulse.socket ;;
    pulseaudio) echo pulseaudio.service pulseaudio.socket ;;
    esac
}

# What building and running need; Xvfb and a screenshot tool only without a display.
install_for_run() {
    local sections="build run"
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || sections="$sections headless"
    # shellcheck disable=SC2046
    install_missing $(listed_packages $sections) $(sound_server_packages "$(sound_server)")
}

# The tests start both servers privately. Both packages enable their daemon for every
# login, where two would fight over one socket: the one the tests brought in is turned
# off there, and the user's own keeps serving.
install_for_test() {
    local own other
    own=$(sound_server)
    other=pulseaudio
    [ "$own" = pulseaudio ] && other=pipewire
    local had_other=0
    installed "$(sound_server_packages "$other" | cut -d' ' -f1)" && had_other=1
    # shellcheck disable=SC2046
    install_missing $(listed_packages build run headless test)
    if [ $had_other = 0 ] && command -v systemctl >/dev/null; then
        echo "Keeping $own as the login sound server: $other's user services turned off."
        # shellcheck disable=SC2046
        as_root systemctl --global disable --quiet $(sound_server_user_units "$other") || true
    fi
}

build() { # build-dir [cmake options...]
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
}

# Chromium inside Qt WebEngine refuses to run as root with its sandbox on.
webengine_root_workaround() {
    if [ "$(id -u)" -eq 0 ]; then
        echo "Running as root: starting Qt WebEngine without its sandbox (QTWEBENGINE_DISABLE_SANDBOX=1)."
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
}

run() {
    build "$root/build"
    webengine_root_workaround
    local exe="$root/build/bin/tessarin"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        exec "$exe"
    fi
    local shot="$root/build/tessarin-screenshot.png"
    echo "No display: starting Tessarin on a virtual display (Xvfb)."
    xvfb-run -a -s "-screen 0 800x600x24" bash -c '
        "$1" & pid=$!
        sleep 6
        import -window root "$2"
        kill $pid; wait $pid 2>/dev/null || true' _ "$exe" "$shot"
    echo "Screenshot saved to $shot"
}

# Everything once on PulseAudio; what plays sound (voice, desktop) again on Debian 12's
# PipeWire and on PipeWire 1.4 (run from a root of its own, made once while the builds run).
run_tests() {
    "$root/tools/pipewire-root.sh" setup &
    local root_setup=$!
    build "$root/build"
    build "$root/build-sanitize" -DTESSARIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    webengine_root_workaround
    # shellcheck source=tools/testenv.sh
    source "$root/tools/testenv.sh"
    trap testenv_stop EXIT
    local status=0 server
    testenv_start pulseaudio
    ctest --test-dir "$root/build" --output-on-failure -j"$jobs" || status=1
    # Chromium (the banner) is left out: under ASan it is impractical here.
    echo "Sanitizer build (address, undefined):"
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$root/build-sanitize" --output-on-failure \
        -j"$jobs" -L 'engine|voice|expression|update|shell' -E '^Banner[.]' || status=1
    testenv_stop
    wait $root_setup || echo "No root for PipeWire 1.4 (see /tmp/pipewire-root.log)."
    for server in pipewire pipewire-1.4; do
        echo "On $server:"
        if testenv_start $server; then
            ctest --test-dir "$root/build" --output-on-failure -j"$jobs" -L 'voice|desktop' || status=1
        else
            status=1
        fi
        testenv_stop
    done
    return $status
}

case "${1:-run}" in
run) install_for_run && run ;;
test) install_for_test && run_tests ;;
*) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
