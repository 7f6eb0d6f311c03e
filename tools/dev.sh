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

install_packages() {
    local wanted missing=()
    wanted=$(grep -v -e '^#' -e '^$' "$root/tools/packages.txt")
    for pkg in $wanted; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

install_packages
case "${1:-run}" in
run) run ;;
test) run_tests ;;
*) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
