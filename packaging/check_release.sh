#!/usr/bin/env bash
# Checks what packaging/release left in build/dist, as the users of each file would meet it:
#   - SHA256SUMS covers every file but the records of the builds and packaging/sign's, and sha256sum -c passes;
#     gpgv, given only the release's key, takes SHA256SUMS.asc and the repository's InRelease and Release.gpg, and
#     refuses them for a file with a byte changed;
#   - each download has a bill of materials that CycloneDX's own validator takes, about that very file; the release
#     notes are there, for this version;
#   - each download a target's record names holds its directory, named after it, with the program, the licence and
#     the manual (WebAssembly's: the page, web/, in place of the manual), and nothing else (dot files included),
#     entries owned by root, files 0644 and programs 0755; its program names itself, version and all (an ELF
#     program's package-metadata note, a module's custom section), is static (an ELF with no interpreter or
#     shared library, for the machine the record names and of its C library; a Windows program importing only
#     system DLLs; a module importing only the exit), and it runs as its users run it, exiting 0 and writing
#     nothing (wine in a prefix of its own, made first); WebAssembly's page, opened from the unpacked download in
#     headless Chromium and Firefox, shows the module exit 0, making one call, proc_exit, and writing nothing;
#   - there is a .deb and a -dbgsym package for this machine and for each Debian release architecture a record
#     names, each holding a dynamic program for that record's machine with its libc6 dependency, naming itself
#     and its architecture in its note, with a signed record of its build that names the package; lintian reports
#     nothing, at any level, on any of them;
#   - the source archive, unpacked where there is no git and (where this user may) no network, passes the test
#     workflow, and its package workflow makes the very .deb of the release;
# packaging/check_installs.sh installs the packages, each in a root of its architecture, and
# packaging/check_downloads.sh holds each download to the program its target's workflow tested.
# Usage: packaging/check_release.sh
set -euo pipefail
# The clone this script is in, whoever owns it: no git is asked, which would refuse another user's.
source_dir=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
cd "$source_dir"
dist=$source_dir/build/dist
version=$(cmake -P packaging/reproducible.cmake version)
source tests/audits/init.sh
work=$(mktemp -d)
at_exit 'rm -rf "$work"'
# This machine's own packages: the ones the source archive's package workflow makes.
host_architecture=$(dpkg --print-architecture)
debs=("$dist/tablecopy_${version}_$host_architecture.deb" "$dist/tablecopy-dbgsym_${version}_$host_architecture.deb")

echo "== checksums"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
listed=$(cut -d' ' -f3 "$dist/SHA256SUMS" | sort)
# Every file but the sums, their signatures, the key, and the records of the builds (packaging/sign's).
present=$(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc ! -name InRelease \
    ! -name Release.gpg ! -name tablecopy-archive-keyring.gpg ! -name '*.buildinfo' -printf '%f\n' | sort)
[[ $listed == "$present" ]] || fail "SHA256SUMS lists:"$'\n'"$listed"$'\n'"but build/dist holds:"$'\n'"$present"

echo "== signatures, as users verify them: gpgv with the release's key, and nothing of theirs"
keyring=$dist/tablecopy-archive-keyring.gpg
[[ -s $keyring ]] || fail "build/dist holds no public key (packaging/sign)"
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
verify() { gpgv --keyring "$keyring" "$@" >"$work/gpgv.log" 2>&1; }
verify "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS" ||
    { cat "$work/gpgv.log"; fail "SHA256SUMS.asc is no good signature"; }
verify "$dist/InRelease" || { cat "$work/gpgv.log"; fail "InRelease is not signed by the key"; }
verify "$dist/Release.gpg" "$dist/Release" || { cat "$work/gpgv.log"; fail "Release.gpg is no good signature"; }
# A changed byte is refused.
cp "$dist/SHA256SUMS" "$work/SHA256SUMS"
printf '%s' "$(head -c 1 "$work/SHA256SUMS" | tr 0-9a-f 1-9a-f0)" | dd of="$work/SHA256SUMS" conv=notrunc status=none
! verify "$dist/SHA256SUMS.asc" "$work/SHA256SUMS" || fail "gpgv took SHA256SUMS.asc for SHA256SUMS with a byte changed"
! verify "$dist/Release.gpg" "$work/SHA256SUMS" || fail "gpgv took Release.gpg for another file"
echo "SHA256SUMS and the repository's Release verify with the release's key, and a changed byte does not"

echo "== what each download is made of, and how the packages were built"
# The packages that drive the browsers and check the bills of materials, as the page's lock file pins them,
# installed here for the check alone.
mkdir "$work/npm"
cp web/package.json web/package-lock.json "$work/npm/"
(cd "$work/npm" && npm ci --ignore-scripts --no-audit --no-fund --no-update-notifier --loglevel=error \
    --cache "$work/npm-cache") || fail "npm could not install web/package-lock.json's packages"
node packaging/check_sboms.mjs "$dist" "$version" "$work/npm" || fail "the bills of materials"
notes=$dist/tablecopy-$version.notes.md
if [[ $(head -n 1 "$notes" 2>/dev/null) != "# tablecopy $version: release notes" ]] ||
    ! grep -q "^## $version " "$notes"; then
    fail "build/dist holds no release notes for $version"
fi

echo "== the archives, run as their users run them"
# wine makes its prefix, and says so, on its first run: here, quietly, before any program's run is judged.
export WINEPREFIX=$work/wine WINEDEBUG=-all
if command -v wineboot >/dev/null; then wineboot --init >/dev/null 2>&1 || true; fi
while IFS=$'\t' read -r _ system runner triplet c_library elf; do
    [[ $system != - ]] || continue
    # The program's file name and the command that runs it here, as the release's build of it made them.
    [[ -f $source_dir/build/release-builds/$system/tablecopy-build ]] ||
        fail "build/release-builds/$system holds no build of the $system download (packaging/release)"
    build_facts "$source_dir/build/release-builds/$system/tablecopy-build" program launcher
    program=${build_fact[program]}
    IFS=$'\t' read -r -a launch <<<"${build_fact[launcher]}"
    how="under $runner"
    [[ $runner != native ]] || how=natively
    name=tablecopy-$version-$system
    unpacked=$work/$system
    mkdir "$unpacked"
    # What each archive holds, and nothing else: its directory, the program, the licence and the manual.
    case $system in
    *-windows) members=("$name/" "$name/$program" "$name/LICENSE.txt" "$name/tablecopy.txt") ;;
    *-linux) members=("$name/" "$name/$program" "$name/LICENSE" "$name/tablecopy.1") ;;
    *) members=("$name/" "$name/$program" "$name/LICENSE") ;;
    esac
    [[ $program != *.wasm ]] || members+=("$name/${program%.wasm}.debug.wasm") # its debug information
    page_files=(index.html report.js browser_wasi_shim.js browser_wasi_shim.LICENSE-MIT browser_wasi_shim.LICENSE-APACHE)
    [[ ! -d $source_dir/build/release-builds/$system/web/page ]] || members+=("${page_files[@]/#/$name/}")
    if [[ $system == *-windows ]]; then
        archive=$dist/$name.zip
        # zip records no owner.
        listing=$(zipinfo -l "$archive" | awk 'NR > 2 && $1 ~ /^[-d]/ { print $1, "-", $NF }')
        names=$(unzip -Z1 "$archive")
        unzip -q "$archive" -d "$unpacked"
    else
        archive=$dist/$name.tar.gz
        listing=$(tar -tvzf "$archive" --numeric-owner | awk '{ print $1, $2, $NF }')
        names=$(tar -tzf "$archive")
        tar -xzf "$archive" -C "$unpacked"
        ! grep -qv '^[^ ]* 0/0 ' <<<"$listing" || fail "$(basename "$archive") has entries not owned by root"
    fi
    expected=$(printf '%s\n' "${members[@]}" | LC_ALL=C sort)
    [[ $(LC_ALL=C sort <<<"$names") == "$expected" ]] ||
        fail "$(basename "$archive") holds:"$'\n'"$names"$'\n'"and not just:"$'\n'"$expected"
    while read -r mode _ path; do
        want=-rw-r--r--
        [[ $path == */ || $mode == d* ]] && want=drwxr-xr-x
        [[ $path == */"$program" ]] && want=-rwxr-xr-x
        [[ ${mode:0:10} == "$want" ]] || fail "$(basename "$archive"): $path is $mode, not $want"
    done <<<"$listing"
    binary=$unpacked/$name/$program
    case $program in
    *.exe)
        dlls=$("$triplet-objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
        [[ $dlls == "KERNEL32.dll msvcrt.dll " ]] || fail "$program imports $dlls, not only Windows' own DLLs"
        ;;
    *.wasm)
        node tests/runners/wasi_imports.mjs "$binary" >/dev/null || fail "$program imports more than the exit"
        ;;
    *)
        headers=$(readelf -lW -d "$binary")
        ! grep -qE 'INTERP|\(NEEDED\)' <<<"$headers" || fail "the $system program is not static"
        IFS=, read -r machine class endian flag <<<"$elf"
        header=$(readelf -h "$binary")
        field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
        [[ $(field Machine) == "$machine" && $(field Class) == "$class" && $(field Data) == *" $endian endian" &&
            $(field Flags) == *"$flag"* ]] || fail "the $system program is not for $machine ($class, $endian endian)"
        # A static glibc program holds the name of glibc's GLIBC_TUNABLES setting; musl has no such setting.
        marked=glibc
        grep -qa GLIBC_TUNABLES "$binary" || marked=musl
        [[ $marked == "$c_library" ]] || fail "the $system program is $marked's, not $c_library's"
        ;;
    esac
    # What the program says it is, where its format keeps that (a Windows program's version resource is read by
    # its target's tests, as Explorer reads it).
    case $program in
    *.exe) metadata=- ;;
    *.wasm)
        metadata=$(node -e 'const module = new WebAssembly.Module(require("fs").readFileSync(process.argv[1]));
            for (const section of WebAssembly.Module.customSections(module, "package-metadata"))
                console.log(Buffer.from(section).toString())' "$binary")
        ;;
    *) metadata=$(readelf -nW "$binary" | sed -n 's/.*Packaging Metadata: //p') ;;
    esac
    named='^\{"name":"tablecopy","version":"'"$version"'","architecture":"[^"]+"\}$'
    [[ $metadata == - || $metadata =~ $named ]] || fail "the $system program names itself '$metadata', not tablecopy $version"
    status=0
    timeout -s KILL "$run_time_limit" "${launch[@]}" "$binary" --help some arguments </dev/null >"$work/out" \
        2>"$work/err" || status=$?
    [[ $status -eq 0 && ! -s $work/out && ! -s $work/err ]] ||
        fail "the $system program, run $how, ended with $status, writing:" "$(cat "$work/out" "$work/err")"
    echo "$name: static, runs $how and exits 0 writing nothing"
    if [[ -f $unpacked/$name/index.html ]]; then
        for browser in chromium firefox; do
            node --no-warnings tests/runners/wasi_engines.mjs "$unpacked/$name" "$work/npm" "$browser" promise "$binary" \
                --from-file || fail "the download's page, opened in $browser, did not show the promise kept"
        done
    fi
done < <(cmake -P cmake/targets.cmake DOWNLOAD RUNNER TRIPLET C_LIBRARY ELF)

echo "== the Debian packages of every release architecture"
field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
# This machine's own, whose programs are told by this machine's own shell's header, then each record's.
header=$(readelf -h "$(realpath /bin/sh)")
this_machine="$(field Machine),$(field Class),$(field Data | sed -E 's/.* (little|big) endian/\1/'),"
while IFS=$'\t' read -r _ architecture released elf; do
    [[ $released == TRUE ]] || continue
    deb=$dist/tablecopy_${version}_$architecture.deb
    [[ -f $deb && -f $dist/tablecopy-dbgsym_${version}_$architecture.deb ]] ||
        fail "the release has no .deb and -dbgsym package for $architecture"
    [[ $(dpkg-deb -f "$deb" Architecture) == "$architecture" ]] || fail "$(basename "$deb") is not for $architecture"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends == "libc6 (>= "*")" ]] || fail "$(basename "$deb") depends on '$depends', not on libc6 alone"
    mkdir "$work/deb-$architecture"
    dpkg-deb -x "$deb" "$work/deb-$architecture"
    program=$work/deb-$architecture/usr/bin/tablecopy
    header=$(readelf -h "$program")
    IFS=, read -r machine class endian flag <<<"$elf"
    [[ $(field Machine) == "$machine" && $(field Class) == "$class" && $(field Data) == *" $endian endian" &&
        $(field Flags) == *"$flag"* ]] || fail "$(basename "$deb") holds no program for $machine"
    readelf -lW "$program" | grep -q ' INTERP ' || fail "$(basename "$deb") holds a program that is not dynamic"
    metadata=$(readelf -nW "$program" | sed -n 's/.*Packaging Metadata: //p')
    [[ $metadata == "{\"name\":\"tablecopy\",\"version\":\"$version\",\"architecture\":\"$architecture\"}" ]] ||
        fail "$(basename "$deb")'s program names itself '$metadata', not tablecopy $version for $architecture"
    # The record of the packages' build, signed, naming this very package.
    record=$dist/tablecopy_${version}_$architecture.buildinfo
    verify "$record" || { cat "$work/gpgv.log"; fail "$(basename "$record") is missing or not signed by the key"; }
    grep -qx " $(sha256sum "$deb" | cut -d' ' -f1) $(stat -c %s "$deb") $(basename "$deb")" "$record" ||
        fail "$(basename "$record") does not name $(basename "$deb") as build/dist holds it"
    echo "$(basename "$deb"): a dynamic program for $machine, depending on $depends, naming itself $metadata;" \
        "its build recorded and signed"
done < <(printf 'this machine\t%s\tTRUE\t%s\n' "$host_architecture" "$this_machine"
    cmake -P cmake/targets.cmake DEBIAN_ARCHITECTURE DEBIAN_RELEASE ELF)

echo "== lintian on every package"
tests/install/lintian_check.sh "$dist"

echo "== the source archive, built where there is no git and (where this user may leave it) no network"
mkdir "$work/source"
tar -xzf "$dist/tablecopy-$version.tar.gz" -C "$work/source"
sources=$work/source/tablecopy-$version
[[ ! -e $sources/.git ]] || fail "the source archive holds .git"
offline=()
unshare --net true 2>/dev/null && offline=(unshare --net)
[[ ${#offline[@]} -gt 0 ]] || echo "(this user may not leave the network: the build has it)"
(cd "$sources" && env -u SOURCE_DATE_EPOCH GIT_CEILING_DIRECTORIES="$work" "${offline[@]}" bash -c \
    'cmake --workflow --preset test && cmake --workflow --preset package' >"$work/source.log" 2>&1) ||
    { tail -n 40 "$work/source.log"; grep -E '^FAILED' "$work/source.log" || true
        fail "the source archive's test or package workflow"; }
for deb in "${debs[@]}"; do
    cmp -s "$deb" "$sources/build/packages/$(basename "$deb")" ||
        fail "$(basename "$deb") built from the source archive differs from the release's"
done
echo "the source archive passes the test workflow and makes the release's .debs, byte for byte"

echo "== the release in build/dist checks out"
