#!/usr/bin/env bash
# Tests each program the release ships as it ships: taken from the very file in build/dist (each download's archive,
# each Debian package), and run by the end-to-end harness as a build's own program is, under its emulator, with the
# floor and the settings of the build that made it (a harness build told the program's directory as
# TABLECOPY_PROGRAM_UNDER_TEST, with that build's tablecopy-build beside the program). The harness is built as the
# target's workflow builds it: for this machine, but where the program is another machine's that this one runs
# itself (i686's), with the target's toolchain file, whose harness the kernel's filter holds as it holds the program. A program this machine
# runs itself is traced too, every run's calls judged as the system-call audit judges them. Left out, and named: the
# Windows program, whose harness is a Windows program under wine (its target's workflow runs it, and the release
# holds the download to the program that workflow recorded, check_downloads.sh); and a package's program that needs
# a loader this machine lacks, with no emulator to lend it one (i386's: check_installs.sh runs it in its own root).
# Needs packaging/release to have run in this clone; each program's harness and log are kept in build/shipped. Fails
# naming each program whose tests or audit failed.
# Usage: packaging/check_shipped.sh
set -euo pipefail
# The clone this script is in, whoever owns it: no git is asked, which would refuse another user's.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
cd "$source_dir"
source tests/audits/init.sh
dist=$source_dir/build/dist
builds=$source_dir/build/release-builds
shipped=$source_dir/build/shipped
version=$(cmake -P packaging/reproducible.cmake version)
[[ -f $dist/SHA256SUMS ]] || fail "build/dist holds no release (packaging/release)"
rm -rf "$shipped"
mkdir -p "$shipped"

# describe DIRECTORY BUILD: DIRECTORY holds a shipped program; beside it, what BUILD, which made it, says of it.
describe() {
    [[ -f $2/tablecopy-build ]] || fail "$2, which made a shipped program, holds no tablecopy-build"
    cp "$2/tablecopy-build" "$1/tablecopy-build"
}

# The programs, each as "NAME<TAB>DIRECTORY<TAB>BUILD<TAB>HARNESS": every download's but Windows', and every
# package's, with the build that made it, and the toolchain file the harness is built with ("-": this machine's).
# harness_of RUNNER HOST_HARNESS TARGET HARNESS_TOOLCHAIN: that toolchain file, for the target's programs: the
# record's harness toolchain, or a native target's own where its harness is built for it.
harness_of() {
    if [[ $4 != - ]]; then
        echo "$source_dir/cmake/toolchains/$4.cmake"
    elif [[ $1 == native && $2 != TRUE ]]; then
        echo "$source_dir/cmake/toolchains/$3.cmake"
    else
        echo -
    fi
}
programs=()
while IFS=$'\t' read -r target system runner host_harness harness_toolchain; do
    [[ $system != - && $system != *-windows ]] || continue
    name=tablecopy-$version-$system
    mkdir "$shipped/$system"
    tar -xzf "$dist/$name.tar.gz" -C "$shipped/$system"
    describe "$shipped/$system/$name" "$builds/$system"
    programs+=("$system"$'\t'"$shipped/$system/$name"$'\t'"$builds/$system"$'\t'"$(harness_of "$runner" "$host_harness" \
        "$target" "$harness_toolchain")")
done < <(cmake -P cmake/targets.cmake DOWNLOAD RUNNER HOST_HARNESS HARNESS_TOOLCHAIN)
host_architecture=$(dpkg --print-architecture)
while IFS=$'\t' read -r target architecture released runner host_harness harness_toolchain; do
    [[ $architecture == "$host_architecture" || $released == TRUE ]] || continue
    build=$builds/deb-$target
    [[ $architecture != "$host_architecture" ]] || build=$source_dir/build/package # the package workflow's
    deb=$dist/tablecopy_${version}_$architecture.deb
    [[ -f $deb ]] || fail "build/dist has no package for $architecture"
    mkdir -p "$shipped/deb-$architecture"
    dpkg-deb -x "$deb" "$shipped/deb-$architecture/root"
    describe "$shipped/deb-$architecture/root/usr/bin" "$build"
    harness=$(harness_of "$runner" "$host_harness" "$target" "$harness_toolchain")
    [[ $target != host ]] || harness=-
    programs+=("deb-$architecture"$'\t'"$shipped/deb-$architecture/root/usr/bin"$'\t'"$build"$'\t'"$harness")
done < <( (cmake -P cmake/targets.cmake DEBIAN_ARCHITECTURE DEBIAN_RELEASE RUNNER HOST_HARNESS HARNESS_TOOLCHAIN
    printf 'host\t%s\t-\tnative\t-\t-\n' "$host_architecture") | sort -u -t $'\t' -k 2,2)

# check NAME DIRECTORY BUILD TOOLCHAIN: the harness, built with TOOLCHAIN ("-": for this machine), on the program in
# DIRECTORY, which BUILD made, then the trace audit where it runs here; and a package's program, which is its
# build's stripped, the code audit with the build's symbols.
check() {
    local name=$1 directory=$2 build=$3 toolchain=$4 harness=$shipped/$1/harness program launcher loader also=""
    build_facts "$directory/tablecopy-build" program launcher
    program=${build_fact[program]}
    IFS=$'\t' read -r -a launcher <<<"${build_fact[launcher]}"
    loader=$(readelf -lW "$directory/$program" 2>/dev/null |
        sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p' || true) # none: static, or no ELF file
    if [[ ${#launcher[@]} -eq 0 && -n $loader && ! -e $loader ]]; then
        echo "$name: left out here, where its loader $loader is not installed (check_installs.sh runs it in its root)"
        return 0
    fi
    local settings=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
        "-DTABLECOPY_PROGRAM_UNDER_TEST=$directory")
    [[ -z ${TABLECOPY_REQUIRE_AUDITS:-} ]] || settings+=("-DTABLECOPY_REQUIRE_AUDITS=$TABLECOPY_REQUIRE_AUDITS")
    [[ $toolchain == - ]] || settings+=(--toolchain "$toolchain")
    cmake -S "$source_dir" -B "$harness" "${settings[@]}" >/dev/null
    cmake --build "$harness" --target tablecopy_end_to_end_tests >/dev/null
    ctest --test-dir "$harness" --output-on-failure --timeout 120 --no-tests=error ||
        fail "$name: the end-to-end tests of the program as it ships"
    if [[ $name == deb-* ]]; then
        # The same bytes as the build's program stripped as a package's is: its symbols and objects are this one's.
        cp "$build/$program" "$shipped/$name/built"
        cmake -P "$source_dir/packaging/reproducible.cmake" strip-packaged "$build" "$shipped/$name/built"
        cmp -s "$shipped/$name/built" "$directory/$program" ||
            fail "$name: its program is not its build's ($build), stripped as a package's is"
        (cd "$shipped/$name" && "$source_dir/tests/audits/code_audit.sh" "$build/tablecopy-build" "$build/$program" \
            "$build/CMakeFiles/tablecopy_core.dir" "$build/CMakeFiles/tablecopy.dir") ||
            fail "$name: the code audit of the program as it ships, read with its build's symbols"
        also="; its code, its build's stripped, passes the code audit"
    fi
    if [[ ${#launcher[@]} -eq 0 ]]; then
        (cd "$shipped/$name" && "$source_dir/tests/audits/audit.sh" strace "$directory/$program") ||
            fail "$name: the system-call audit of the program as it ships"
        echo "$name: as it ships, the end-to-end tests pass, and its every run's calls are the start-up's$also"
    else
        echo "$name: as it ships, the end-to-end tests pass under $(basename "${launcher[0]}")$also"
    fi
}
export -f check
export shipped source_dir

# Side by side, a core each; each one's report in turn. Each writes its status to a file of its own, which alone
# says it passed: bash need not remember a finished job's status for wait once jobs has reported it.
for entry in "${programs[@]}"; do
    IFS=$'\t' read -r name directory build toolchain <<<"$entry"
    while [[ $(jobs -rp | wc -l) -ge $(nproc) ]]; do sleep 0.2; done
    {
        status=0
        bash -euo pipefail -c 'source tests/audits/init.sh && check "$@"' check "$name" "$directory" "$build" "$toolchain" \
            >"$shipped/$name.log" 2>&1 || status=$?
        echo "$status" >"$shipped/$name.status"
    } &
done
wait
failed=()
for entry in "${programs[@]}"; do
    IFS=$'\t' read -r name _ <<<"$entry"
    if [[ $(cat "$shipped/$name.status" 2>/dev/null) == 0 ]]; then
        tail -n 1 "$shipped/$name.log"
    else
        tail -n 40 "$shipped/$name.log"
        failed+=("$name")
    fi
done
[[ ${#failed[@]} -eq 0 ]] || fail "${#failed[@]} of the ${#programs[@]} shipped programs failed as they ship:" \
    "${failed[*]} (logs in build/shipped)"
echo "each of the ${#programs[@]} programs the release ships passes the end-to-end tests as it ships"
