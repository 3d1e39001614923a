#!/usr/bin/env bash
# Holds each download in build/dist to the program that was tested: byte for byte the program its target's workflow
# judged (named by build/TARGET/program-under-test), stripped as packaging/reproducible.cmake strips a download's.
# Each target's workflow must have run in this clone first (TABLECOPY_TARGET=TARGET cmake --workflow --preset
# target); .ci/run runs this once every job has passed. Fails naming each download that is not its tested program.
# Usage: packaging/check_downloads.sh
set -euo pipefail
# The clone this script is in, whoever owns it: no git is asked, which would refuse another user's.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
cd "$source_dir"
source tests/init.sh
dist=build/dist
version=$(cmake -P packaging/reproducible.cmake version)
work=$(mktemp -d)
at_exit 'rm -rf "$work"'
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "sha256sum -c SHA256SUMS in $dist"
compared=0
while IFS=$'\t' read -r target system; do
    [[ $system != - ]] || continue
    name=tablecopy-$version-$system
    mkdir "$work/$system"
    if [[ $system == *-windows ]]; then
        unzip -q "$dist/$name.zip" -d "$work/$system"
    else
        tar -xzf "$dist/$name.tar.gz" -C "$work/$system"
    fi
    [[ -f build/$target/program-under-test ]] || fail "$name: build/$target holds no tested build, whose program" \
        "the download must be (TABLECOPY_TARGET=$target cmake --workflow --preset target)"
    { read -r tested && read -r tested_build; } <"build/$target/program-under-test" ||
        fail "build/$target/program-under-test names no program and build (configure build/$target again)"
    program=$(basename "$tested")
    cp "$tested" "$work/tested-$program"
    cmake -P packaging/reproducible.cmake strip "$tested_build" "$work/tested-$program"
    cmp -s "$work/$system/$name/$program" "$work/tested-$program" || fail "$name: its $program is not the program" \
        "the $target workflow tested ($tested), stripped as a download's is"
    rm "$work/tested-$program"
    compared=$((compared + 1))
done < <(cmake -P cmake/targets.cmake DOWNLOAD)
echo "each of the $compared downloads holds, byte for byte, the program its target's workflow tested"
