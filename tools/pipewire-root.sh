#!/usr/bin/env bash
# PipeWire 1.4 and WirePlumber 0.5 from bookworm-backports, for the tests. They cannot be
# installed beside Debian 12's own PipeWire, so they live in a small Debian root of their
# own, kept under /var/cache/tessarin. Their servers run there with the runtime folder
# ($XDG_RUNTIME_DIR) bound in at the same path, and the tests talk to their sockets from
# outside.
#   pipewire-root.sh setup             makes the root once; quick when it is there
#   pipewire-root.sh run CMD [ARG...]  runs CMD in the root (as the caller; nothing is
#                                      left mounted when it ends)
set -euo pipefail

root=${TESSARIN_PIPEWIRE_ROOT:-/var/cache/tessarin/pipewire-1.4}
packages="pipewire pipewire-pulse wireplumber"
# Written last: a root without it is unfinished. A change of packages makes a new root.
stamp="$root/.tessarin-root"
stamp_text="bookworm minbase; bookworm-backports: $packages"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The Debian mirror apt already uses here.
mirror() {
    apt-get indextargets --format '$(SITE) $(RELEASE)' 2>/dev/null |
        awk '$2 == "bookworm" { print $1; exit }'
}

ready() { [ "$(cat "$stamp" 2>/dev/null)" = "$stamp_text" ]; }

setup() {
    ready && return 0
    as_root mkdir -p "$(dirname "$root")"
    # One set-up at a time: another test run may be making the same root.
    exec 9>"$(dirname "$root")/.pipewire-root.lock"
    as_root flock 9
    ready && return 0
    local site new
    site=$(mirror)
    site=${site:-http://deb.debian.org/debian}
    new="$root.new"
    as_root rm -rf "$new"
    echo "Making a Debian root for PipeWire 1.4 from bookworm-backports in $root (once)"
    as_root debootstrap --variant=minbase bookworm "$new" "$site" >"/tmp/pipewire-root.log" 2>&1 ||
        { tail -n 20 /tmp/pipewire-root.log >&2; return 1; }
    echo "deb $site bookworm-backports main" | as_root tee "$new/etc/apt/sources.list.d/backports.list" >/dev/null
    # Services are never started by the packages' scripts in here.
    printf '#!/bin/sh\nexit 101\n' | as_root tee "$new/usr/sbin/policy-rc.d" >/dev/null
    as_root chmod +x "$new/usr/sbin/policy-rc.d"
    as_root unshare -m --propagation private sh -c '
        mount -t proc proc "$1/proc"
        chroot "$1" apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive chroot "$1" apt-get install -y -qq --no-install-recommends \
                -t bookworm-backports '"$packages"' &&
            chroot "$1" apt-get clean' _ "$new" >>/tmp/pipewire-root.log 2>&1 ||
        { tail -n 20 /tmp/pipewire-root.log >&2; return 1; }
    as_root rm -rf "$root"
    as_root mv "$new" "$root"
    echo "$stamp_text" | as_root tee "$stamp" >/dev/null
    echo "PipeWire root ready: $(chroot_version)"
}

chroot_version() {
    as_root chroot "$root" dpkg-query -W -f='${Package} ${Version}; ' $packages
}

# A mount namespace of its own (a user namespace too when not root): /dev, /proc and /sys
# bound in, a fresh /tmp, and the runtime folder at its own path.
run() {
    ready || { echo "pipewire-root: no root at $root; run '$0 setup'" >&2; return 1; }
    [ -d "${XDG_RUNTIME_DIR:-}" ] || { echo "pipewire-root: XDG_RUNTIME_DIR is not a folder" >&2; return 1; }
    local own_user=()
    [ "$(id -u)" -eq 0 ] || own_user=(--map-root-user)
    unset LD_PRELOAD LD_LIBRARY_PATH
    export HOME=$XDG_RUNTIME_DIR/pipewire-home
    mkdir -p "$HOME"
    exec unshare "${own_user[@]}" --mount --propagation private sh -c '
        set -e
        r=$1 rt=$2
        shift 2
        mount --rbind /dev "$r/dev"
        mount --rbind /proc "$r/proc"
        mount --rbind /sys "$r/sys"
        mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
        mkdir -p "$r$rt"
        mount --bind "$rt" "$r$rt"
        exec chroot "$r" "$@"' _ "$root" "$XDG_RUNTIME_DIR" "$@"
}

case "${1:-}" in
setup) setup ;;
run) shift; run "$@" ;;
version) chroot_version; echo ;;
*) echo "usage: $0 setup | run CMD [ARG...] | version" >&2; exit 2 ;;
esac
