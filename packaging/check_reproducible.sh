#!/usr/bin/env bash
# Builds the committed sources twice, from clones at different paths, under different umasks, time zones and
# locales, at different times and (when run as root) as root and as nobody, and fails unless the release program,
# the packaged program and every download packaging/release makes are the same bytes both times. With
# --against-release, the first build is the one already here: packaging/release's build/dist and the release and
# package builds, when the sources checked out are the commit's and build/dist holds that commit's source archive
# (CI's, which has just made them); else it fails, saying why. Its own builds leave the package workflow's tests
# out (packaging/release --untested): they change no byte.
# Usage: packaging/check_reproducible.sh [--against-release]
set -euo pipefail
source_dir=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
source "$source_dir/tests/init.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# build NAME UMASK TZ LOCALE [COMMAND PREFIX...]: every download and the release program, in a clone of its own.
build() {
    local name=$1 mask=$2 zone=$3 locale=$4
    shift 4
    local clone=$work/$name/sources-of-$name
    mkdir -p "$work/$name"
    git clone -q "$source_dir" "$clone"
    [[ $# -eq 0 ]] || chown -R nobody: "$work/$name"
    (cd "$clone" && umask "$mask" && env TZ="$zone" LC_ALL="$locale" HOME="$work/$name" "$@" bash -c \
        'packaging/release --untested && cmake --preset release && cmake --build --preset release' \
        >"$work/$name.log" 2>&1) || { tail -n 30 "$work/$name.log"; fail "build $name"; }
    (cd "$clone/build" && sha256sum release/tablecopy package/tablecopy dist/*)
}

as_other_user=()
[[ $(id -u) -eq 0 ]] && as_other_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [[ ${1:-} == --against-release ]]; then
    cd "$source_dir"
    [[ -z $(git status --porcelain) ]] || fail "the sources differ from the commit: the release here is not its"
    version=$(cmake -P packaging/reproducible.cmake version)
    cmp -s "build/dist/tablecopy-$version.tar.gz" <(git archive --format=tar --prefix="tablecopy-$version/" HEAD |
        gzip -9n) || fail "build/dist holds no release of the commit checked out (run packaging/release)"
    # Linked again (a C library updated since they were built would make them differ), else brought up to date.
    for preset in release package; do
        rm -f "build/$preset/tablecopy"
        cmake --build --preset "$preset" --target tablecopy >/dev/null ||
            fail "the $preset build here could not be brought up to date (run cmake --workflow --preset $preset)"
    done
    first=$(cd build && sha256sum release/tablecopy package/tablecopy dist/*)
    first_build="the release here"
else
    first=$(build first 022 UTC C.UTF-8)
    first_build="a build (umask 022, UTC, C.UTF-8${as_other_user:+, root})"
fi
sleep 2 # a later time of day: nothing may record when it was built
second=$(build second-at-another-path 077 Pacific/Kiritimati POSIX "${as_other_user[@]}")
echo "$first"
if [[ $first != "$second" ]]; then
    fail "the second build differs:"$'\n'"$second"
fi
echo "$first_build and a build at another path (umask 077, Pacific/Kiritimati, POSIX${as_other_user:+, nobody}," \
    "later) gave the same bytes"
