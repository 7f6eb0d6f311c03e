#!/usr/bin/env bash
# Builds the Debian package as Debian's builders do: in a clean Debian 12 root that has only
# build-essential and what debian/control's Build-Depends bring (apt-get build-dep), as an
# unprivileged user. Then installs it with apt into a second clean root (minbase and what
# the package's Depends and Recommends and its tests' Depends bring) and runs its
# debian/tests there as autopkgtest would, offline. Both roots are kept between runs under
# a key of what made them (debian/control; the built package's dependencies), so a change
# there makes them anew from minbase. Prints how long each step took. Needs root.
#   clean-root-package.sh SOURCE_DIR OUT_DIR     the built .debs go to OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/clean-root.sh
source "$here/../../tools/clean-root.sh"
cleanroot_enter "$0" "$@"
source_dir=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
work=$(mktemp -d /tmp/tessarin-cleanroot.XXXXXX)
cleanup() {
    cleanroot_remove "$work/build"
    cleanroot_remove "$work/install"
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step_start=$(date +%s)
step() { # what was done
    local now
    now=$(date +%s)
    echo "  $1: $((now - step_start)) s"
    step_start=$now
}

# What debian/control asks to build with, on top of build-essential.
fill_build_deps() { # dir
    mkdir -p "$1/tmp/build-deps"
    cp -r "$source_dir/debian" "$1/tmp/build-deps/"
    cleanroot_apt "$1" -y -qq --no-install-recommends build-dep /tmp/build-deps
    rm -rf "$1/tmp/build-deps"
}
fill_satisfy() { # dir dependencies
    cleanroot_apt "$1" -y -qq satisfy "$2"
}

cleanroot_base minbase || fail "no minbase root"
cleanroot_base build-essential minbase cleanroot_install build-essential || fail "no build root"
step "minbase and build-essential roots ready (made, or brought up to date)"
build_key=$(sha256sum "$source_dir/debian/control" | cut -c1-12)
cleanroot_base "build-deps-$build_key" build-essential fill_build_deps || fail "no root with the Build-Depends"
cleanroot_prune build-deps "$build_key"
step "root with the Build-Depends ready (made, or brought up to date)"

# Build.
build=$work/build
cleanroot_overlay "build-deps-$build_key" "$build"
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
cleanroot_run "$build" useradd --create-home builder
tree=$build/home/builder/tessarin-$version
mkdir -p "$tree"
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$tree" --no-same-owner -xf -
cleanroot_run "$build" chown -R builder:builder "/home/builder/tessarin-$version"
cleanroot_apt "$build" update -qq
cleanroot_apt "$build" -y -qq --no-install-recommends build-dep "/home/builder/tessarin-$version" \
    >"$work/build-dep.log" 2>&1 || { tail -n 20 "$work/build-dep.log" >&2; fail "apt-get build-dep"; }
step "apt-get build-dep in the build's own root ($(grep -c '^Unpacking' "$work/build-dep.log" || true) more packages)"
cleanroot_run "$build" --user builder sh -c "cd /home/builder/tessarin-$version &&
    DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc -b" >"$out/build.log" 2>&1 ||
    { grep -E 'error|Unmet' "$out/build.log" | head -n 20 >&2; fail "dpkg-buildpackage in the clean root"; }
cp "$build"/home/builder/*.deb "$build"/home/builder/*.buildinfo "$build"/home/builder/*.changes "$out"/
step "dpkg-buildpackage"

# Install, then the package's own tests.
deb=$(cd "$out" && ls tessarin_"${version}"_*.deb)
# One line per test: name, Depends (@ is the package), Restrictions.
python3 - "$source_dir/debian/tests/control" >"$work/tests" <<'EOF'
import re, sys
for stanza in open(sys.argv[1]).read().split("\n\n"):
    fields = dict(re.findall(r"^(\S+):\s*((?:.*)(?:\n\s.*)*)", stanza, re.M))
    for test in fields.get("Tests", "").split():
        depends = " ".join(fields.get("Depends", "@").split())
        print(test, "|", depends, "|", " ".join(fields.get("Restrictions", "").split()))
EOF
[ -s "$work/tests" ] || fail "debian/tests/control names no test"
needs=$(dpkg-deb -f "$out/$deb" Depends)
recommends=$(dpkg-deb -f "$out/$deb" Recommends)
test_needs=$(cut -d'|' -f2 "$work/tests" | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -vx '@' | sort -u | paste -sd, -)
runtime="$needs${recommends:+, $recommends}${test_needs:+, $test_needs}"
runtime_key=$(sha256sum <<<"$runtime" | cut -c1-12)
cleanroot_base "runtime-$runtime_key" minbase fill_satisfy "$runtime" || fail "no root with the package's dependencies"
cleanroot_prune runtime "$runtime_key"
step "root with the package's Depends, Recommends and test Depends ready (made, or brought up to date)"
install=$work/install
cleanroot_overlay "runtime-$runtime_key" "$install"
mkdir -p "$install/tmp/debs"
cp "$out/$deb" "$install/tmp/debs/"
cleanroot_run "$install" useradd --create-home tester
cp -r "$source_dir/debian/tests" "$install/tmp/tests"
cleanroot_apt "$install" update -qq
failed=0
while IFS='|' read -r name depends restrictions; do
    name=${name// /}
    packages=$(sed "s|@|/tmp/debs/$deb|; s/,/ /g" <<<"$depends")
    # shellcheck disable=SC2086
    cleanroot_apt "$install" -y -qq install $packages >"$work/install-$name.log" 2>&1 ||
        { tail -n 20 "$work/install-$name.log" >&2; fail "apt-get install $packages"; }
    step "test $name: package and test Depends installed with apt ($(grep -c '^Unpacking' "$work/install-$name.log" || true) packages unpacked)"
    user=(--user tester)
    [[ " $restrictions " == *" needs-root "* ]] && user=()
    cleanroot_run "$install" chown -R tester:tester /tmp/tests
    if cleanroot_run "$install" "${user[@]}" --offline sh -c \
        "export AUTOPKGTEST_TMP=\$(mktemp -d); cd /tmp && /tmp/tests/$name" \
        >"$out/test-$name.log" 2>"$out/test-$name.stderr"; then
        if [ -s "$out/test-$name.stderr" ] && [[ " $restrictions " != *" allow-stderr "* ]]; then
            echo "FAIL: debian/tests/$name wrote to stderr:" >&2
            cat "$out/test-$name.stderr" >&2
            failed=1
        else
            sed 's/^/    /' "$out/test-$name.log"
        fi
    else
        echo "FAIL: debian/tests/$name" >&2
        cat "$out/test-$name.log" "$out/test-$name.stderr" >&2
        failed=1
    fi
    step "test $name run"
done <"$work/tests"
exit $failed
