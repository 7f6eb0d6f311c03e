# Clean Debian 12 roots for the checks that must not see this machine's packages: made once
# with debootstrap (minbase) and kept under /var/cache/tessarin/clean-roots, refreshed on each use, and
# used through a throwaway overlay so that nothing a check installs stays. Downloaded .debs
# are kept too, so a second run installs without fetching. Needs root. Sourced by the
# checks, which call cleanroot_enter first: their mounts then live in a mount namespace of
# their own and vanish with them.
#   cleanroot_enter "$0" "$@"                     re-runs the caller in its own namespace
#   cleanroot_base NAME [PARENT FILL [ARG...]]    the cached root NAME, made and refreshed
#   cleanroot_overlay NAME DIR                    a writable throwaway view of it at DIR
#   cleanroot_run DIR [--user U] [--offline] CMD  runs CMD in it, in its own process tree
#   cleanroot_remove DIR                          unmounts and removes an overlay

CLEANROOT_CACHE=${TESSARIN_ROOT_CACHE:-/var/cache/tessarin/clean-roots}
CLEANROOT_MIRROR=${TESSARIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
CLEANROOT_SUITE=bookworm

cleanroot_enter() {
    [ "$(id -u)" -eq 0 ] || { echo "clean root: needs root" >&2; return 1; }
    if [ -z "${CLEANROOT_NAMESPACE:-}" ]; then
        CLEANROOT_NAMESPACE=1 exec unshare --mount --propagation private "$@"
    fi
}

# Runs that share the cache take turns at its downloads (apt locks them, without waiting).
cleanroot_apt() { # root apt-get arguments...
    local root=$1 lock status=0
    shift
    exec {lock}>"$CLEANROOT_CACHE/archives.lock"
    flock -w 1800 "$lock" || { echo "clean root: the download cache stayed busy" >&2; return 1; }
    cleanroot_run "$root" env DEBIAN_FRONTEND=noninteractive apt-get -q -o Dpkg::Use-Pty=0 \
        -o APT::Keep-Downloaded-Packages=true "$@" || status=$?
    exec {lock}>&-
    return $status
}

# Made once and kept: "minbase" by debootstrap (with the security and update suites in its
# sources); any other root as a copy of PARENT (made before) that the function FILL
# completes, given the new root's directory and ARGS. Each later use brings a root up to
# date. Runs that share the cache take turns.
cleanroot_base() { # name [parent fill [arg...]]
    local name=$1
    shift
    local base=$CLEANROOT_CACHE/$name lock
    mkdir -p "$CLEANROOT_CACHE/archives/partial"
    exec {lock}>"$CLEANROOT_CACHE/$name.lock"
    flock "$lock"
    if [ ! -e "$base/.complete" ] && ! cleanroot_make "$name" "$@"; then
        flock -u "$lock"
        return 1
    fi
    if [[ " ${CLEANROOT_REFRESHED:-} " == *" $name "* ]]; then
        flock -u "$lock"
        return 0
    fi
    if ! { cleanroot_apt "$base" update -qq && cleanroot_apt "$base" -y -qq upgrade; } \
        >"$CLEANROOT_CACHE/$name.refresh.log" 2>&1; then
        tail -n 20 "$CLEANROOT_CACHE/$name.refresh.log" >&2
        cleanroot_unmount "$base"
        flock -u "$lock"
        return 1
    fi
    cleanroot_unmount "$base"
    CLEANROOT_REFRESHED="${CLEANROOT_REFRESHED:-} $name"
    flock -u "$lock"
}

cleanroot_make() { # name [parent fill [arg...]]
    local name=$1 parent=${2:-} fill=${3:-}
    shift $(($# < 3 ? $# : 3))
    local base=$CLEANROOT_CACHE/$name log=$CLEANROOT_CACHE/$name.make.log
    rm -rf --one-file-system "$base" "$base.new"
    if [ -z "$parent" ]; then
        echo "clean root $name: debootstrap $CLEANROOT_SUITE (minbase)"
        debootstrap --variant=minbase --cache-dir="$CLEANROOT_CACHE/archives" \
            "$CLEANROOT_SUITE" "$base.new" "$CLEANROOT_MIRROR" >"$log" 2>&1 ||
            { tail -n 20 "$log" >&2; return 1; }
        cat >"$base.new/etc/apt/sources.list" <<EOF
deb $CLEANROOT_MIRROR $CLEANROOT_SUITE main
deb $CLEANROOT_MIRROR $CLEANROOT_SUITE-updates main
deb ${CLEANROOT_MIRROR%/debian}/debian-security $CLEANROOT_SUITE-security main
EOF
    else
        echo "clean root $name: $parent, then $fill${*:+ $*}"
        [ -e "$CLEANROOT_CACHE/$parent/.complete" ] || { echo "clean root: no $parent" >&2; return 1; }
        cp -a "$CLEANROOT_CACHE/$parent" "$base.new"
        rm -f "$base.new/.complete"
        { cleanroot_apt "$base.new" update -qq && "$fill" "$base.new" "$@"; } >"$log" 2>&1 ||
            { tail -n 20 "$log" >&2; cleanroot_unmount "$base.new"; return 1; }
        cleanroot_unmount "$base.new"
    fi
    mv "$base.new" "$base"
    touch "$base/.complete"
}

# A FILL for cleanroot_base: these packages, without what they only recommend.
cleanroot_install() { # dir package...
    local dir=$1
    shift
    cleanroot_apt "$dir" -y -qq --no-install-recommends install "$@"
}

# Roots made for an earlier KEY (of a file that has changed since) are removed.
cleanroot_prune() { # prefix key
    local old
    for old in "$CLEANROOT_CACHE/$1"-*; do
        [ -d "$old" ] && [ "$old" != "$CLEANROOT_CACHE/$1-$2" ] || continue
        rm -rf --one-file-system "$old" "$old".*
    done
}

cleanroot_overlay() { # name dir
    local base=$CLEANROOT_CACHE/$1 dir=$2
    mkdir -p "$dir.upper" "$dir.work" "$dir"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$dir.upper,workdir=$dir.work" "$dir"
}

# The root's own /proc (of a new process tree, which ends with CMD), the host's devices,
# a fresh /dev/shm and the shared download cache (unless CLEANROOT_OWN_ARCHIVES is set:
# for a root whose apt runs outside cleanroot_apt, which could not wait for its turn).
# --offline: loopback only.
cleanroot_run() { # dir [--user U] [--offline] command...
    local dir=$1
    shift
    local user=() home=/root net=()
    while true; do
        case $1 in
        --user) user=(--userspec="$2:$2"); home=/home/$2; shift 2 ;;
        --offline) net=(--net); shift ;;
        *) break ;;
        esac
    done
    if ! mountpoint -q "$dir/dev"; then
        mount --rbind /dev "$dir/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
        [ -n "${CLEANROOT_OWN_ARCHIVES:-}" ] ||
            mount --bind "$CLEANROOT_CACHE/archives" "$dir/var/cache/apt/archives"
    fi
    # shellcheck disable=SC2016
    unshare --pid --fork --mount-proc="$dir/proc" "${net[@]}" sh -c '
        [ -z "$1" ] || ip link set lo up
        shift
        exec "$@"' _ "${net[*]}" \
        chroot "${user[@]}" "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        HOME="$home" LANG=C.UTF-8 "$@"
}

# What cleanroot_run mounted inside a root.
cleanroot_unmount() { # dir
    local dir=$1
    if mountpoint -q "$dir/dev"; then
        ! mountpoint -q "$dir/var/cache/apt/archives" || umount "$dir/var/cache/apt/archives"
        umount -R "$dir/dev"
    fi
}

# Removes an overlay; never through a mount that is still there (the host's /dev).
cleanroot_remove() { # dir
    local dir=$1
    [ -e "$dir" ] || return 0
    cleanroot_unmount "$dir"
    ! mountpoint -q "$dir" || umount "$dir"
    if grep -q " $dir[/ ]" /proc/self/mountinfo; then
        echo "clean root: $dir is still mounted, left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir" "$dir.upper" "$dir.work"
}
