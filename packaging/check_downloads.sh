#!/usr/bin/env bash
# Holds each download in build/dist to the program that was tested: its digest is the one its target's workflow
# recorded once every test had passed (build/TARGET/tested-program: the program's, stripped as
# packaging/reproducible.cmake strips a download's), whatever the build directory holds now. Each target's workflow
# must have run in this clone first (TABLECOPY_TARGET=TARGET cmake --workflow --preset target); .ci/run runs this
# once its jobs have passed, the release's among them. Fails naming each download that is not its tested program.
# Usage: packaging/check_downloads.sh
set -euo pipefail
# The clone this script is in, whoever owns it: no git is asked, which would refuse another user's.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
cd "$source_dir"
source tests/audits/init.sh
dist=build/dist
version=$(cmake -P packaging/reproducible.cmake version)
scratch build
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
    record=build/$target/tested-program
    [[ -s $record ]] || fail "$name: build/$target records no program whose every test passed, which the download" \
        "must be (TABLECOPY_TARGET=$target cmake --workflow --preset target)"
    read -r tested_digest tested <"$record" || fail "$record names no digest and program"
    program=$(basename "$tested")
    [[ -f $work/$system/$name/$program ]] || fail "$name holds no $program"
    digest=$(sha256sum <"$work/$system/$name/$program" | cut -d ' ' -f 1)
    [[ $digest == "$tested_digest" ]] || fail "$name: its $program ($digest) is not the program the $target workflow" \
        "tested and recorded ($tested_digest, $tested)"
    compared=$((compared + 1))
done < <(cmake -P cmake/targets.cmake DOWNLOAD)
echo "each of the $compared downloads holds, byte for byte, the program its target's workflow tested"
