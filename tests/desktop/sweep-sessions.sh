#!/usr/bin/env bash
# What desktop test sessions (session.sh) left behind when CTest ended their script before
# its own cleanup ran (a timeout): processes that still carry a dead session's folder in
# their environment are killed, then the folder is removed. Sessions whose script still
# runs, another run's among them, are left alone. The desktop tests' cleanup fixture.
set -euo pipefail
tmp=${TESSARIN_DESKTOP_TMP:-/tmp}

start_time() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }

# The processes whose environment holds TESSARIN_DESKTOP_WORK=folder (a web engine's
# processes rewrite theirs, but CTest ends those with the script: they are its children).
session_processes() {
    grep -l -z -x "TESSARIN_DESKTOP_WORK=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx $$
    return 0
}

swept=0
for dir in "$tmp"/tessarin-desktop.*; do
    [ -d "$dir" ] || continue
    # Without an owner: just made, or not a session of this kind; either way not ours.
    owner="" started=""
    [ -f "$dir/owner" ] && read -r owner started <"$dir/owner"
    [ -n "$started" ] || continue
    [ "$(start_time "$owner")" != "$started" ] || continue # its script still runs
    left=$(session_processes "$dir" | tr '\n' ' ')
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    rm -rf "$dir"
    echo "removed $dir${left:+, killed $left}"
    swept=$((swept + 1))
done
echo "$swept sessions swept"
