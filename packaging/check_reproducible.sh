#!/usr/bin/env bash
# Builds the committed sources twice, from clones at different paths, under different umasks, time zones and
# locales, at different times and (when run as root) as root and as nobody, and fails unless the release program,
# the packaged program and every download packaging/release makes are the same bytes both times.
# Usage: packaging/check_reproducible.sh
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
        'packaging/release && cmake --preset release && cmake --build --preset release' \
        >"$work/$name.log" 2>&1) || { tail -n 30 "$work/$name.log"; fail "build $name"; }
    (cd "$clone/build" && sha256sum release/tablecopy package/tablecopy dist/*)
}

as_other_user=()
[[ $(id -u) -eq 0 ]] && as_other_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
first=$(build first 022 UTC C.UTF-8)
sleep 2 # a later time of day: nothing may record when it was built
second=$(build second-at-another-path 077 Pacific/Kiritimati POSIX "${as_other_user[@]}")
echo "$first"
if [[ $first != "$second" ]]; then
    fail "the second build differs:"$'\n'"$second"
fi
echo "two builds (paths, umask 022 and 077, time zones, locales${as_other_user:+, root and nobody}) gave the same bytes"
