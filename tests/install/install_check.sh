#!/usr/bin/env bash
# Checks the man page with groff, installs the build into a scratch prefix, packages that installed tree into
# PACKAGE_DIR, and fails unless the installed program runs and the packages hold what they must. With Debian
# packaging: the .deb and the .tar.gz hold the same tree as Debian ships it (the stripped program, the compressed
# man page, the copyright file and the changelog, directories 0755, all owned by root), labelled with the
# program's own architecture. With CPack's plain archive: the program and the man page.
# The packages are made from the tree installed here, so that nothing is built while other tests run.
# Usage: install_check.sh BUILD_DIR CONFIGURATION MAN_PAGE PACKAGE_DIR BINDIR MANDIR debian|archive [EMULATOR...]
set -euo pipefail
source "$(dirname "$0")/../audits/init.sh"
build_dir=$1
configuration=$2 # may be empty: a single-configuration build with no build type
man_page=$3
package_dir=$4
bindir=$5 # the install directories, relative to the prefix, as GNUInstallDirs gives them
mandir=$6
packaging=$7
emulator=("${@:8}")
# Only the install done here: a DESTDIR in the caller's environment would move it elsewhere.
unset DESTDIR

rm -rf "$package_dir"
mkdir -p "$package_dir"

# In the build tree, not TMPDIR, which may not let programs run.
scratch=$(mktemp -d "$build_dir/install-check.XXXXXX")
# cmake --install writes the build's install_manifest.txt, which is the user's record of their own install, for
# uninstalling it: it is kept as it was.
manifest=$build_dir/install_manifest.txt
[[ ! -f $manifest ]] || cp -p "$manifest" "$scratch/install_manifest.txt"
restore_manifest() {
    if [[ -f $scratch/install_manifest.txt ]]; then
        cp -p "$scratch/install_manifest.txt" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$scratch"
}
at_exit restore_manifest

warnings=$(groff -ww -man -z "$man_page" 2>&1)
[[ -z $warnings ]] || fail "groff warns about $man_page:"$'\n'"$warnings"
if command -v mandoc >/dev/null; then
    warnings=$(mandoc -Tlint "$man_page" 2>&1) || fail "mandoc -Tlint reports on $man_page:"$'\n'"$warnings"
else
    echo "(mandoc is not installed: its lint of the man page is left out; apt-get install mandoc)"
fi

installed=$scratch/prefix
cmake --install "$build_dir" ${configuration:+--config "$configuration"} --prefix "$installed" >/dev/null
program=$(find "$installed/$bindir" -maxdepth 1 -type f -name 'tablecopy*' 2>/dev/null | head -n 1)
[[ -n $program ]] || fail "the install has no $bindir/tablecopy"
[[ -f $installed/$mandir/man1/tablecopy.1 ]] || fail "the install has no $mandir/man1/tablecopy.1"
"${emulator[@]}" "$program" --help </dev/null

(cd "$build_dir" && cpack ${configuration:+-C "$configuration"} -B "$package_dir" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$installed;." >/dev/null)

# "MODE OWNER/GROUP PATH" for each entry of the tar archive on standard input ("PATH -> TARGET" for a link).
tree() {
    tar -tv --numeric-owner | awk '{
        name = $6; if ($7 == "->") name = name " -> " $8
        if (name != "./") sub(/^\.\//, "", name)
        print $1, $2, name }' | LC_ALL=C sort -k 3
}
same_tree() { # same_tree PACKAGE LISTING EXPECTED
    [[ $2 == "$3" ]] || fail "the $1 holds:"$'\n'"$2"$'\n'"and not:"$'\n'"$3"
}

if [[ $packaging == archive ]]; then
    archive=$(find "$package_dir" -maxdepth 1 \( -name '*.tar.gz' -o -name '*.zip' \) | head -n 1)
    [[ -f $archive ]] || fail "cpack made no archive in $package_dir"
    listing=$(if [[ $archive == *.zip ]]; then unzip -Z1 "$archive"; else tar -tzf "$archive"; fi)
    for file in "$bindir/tablecopy" "$mandir/man1/tablecopy.1"; do
        grep -q "$file" <<<"$listing" || fail "$(basename "$archive") has no $file:"$'\n'"$listing"
    done
    echo "installed tree runs; $(basename "$archive") holds the program and the man page"
    exit 0
fi

deb=$(find "$package_dir" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*')
tarball=$(find "$package_dir" -maxdepth 1 -name '*.tar.gz')
[[ -f $deb && -f $tarball ]] || fail "cpack made no .deb and .tar.gz in $package_dir"

# Each package: exactly this tree, with these modes, owned by root (uid and gid 0).
directories() { # the directory and each of its parents below usr/, outermost first
    local path=usr/$1 parents=()
    while [[ $path != usr ]]; do parents=("$path/" "${parents[@]}"); path=${path%/*}; done
    printf 'drwxr-xr-x 0/0 %s\n' "${parents[@]}"
}
expected=$({
    echo "drwxr-xr-x 0/0 usr/"
    directories "$bindir"
    echo "-rwxr-xr-x 0/0 usr/$bindir/tablecopy"
    directories share/doc/tablecopy
    echo "-rw-r--r-- 0/0 usr/share/doc/tablecopy/changelog.gz"
    echo "-rw-r--r-- 0/0 usr/share/doc/tablecopy/copyright"
    directories "$mandir/man1"
    echo "-rw-r--r-- 0/0 usr/$mandir/man1/tablecopy.1.gz"
} | LC_ALL=C sort -u -k 3)
# The .deb also holds the root directory itself.
same_tree .deb "$(dpkg-deb --fsys-tarfile "$deb" | tree)" "drwxr-xr-x 0/0 ./"$'\n'"$expected"
same_tree .tar.gz "$(gzip -dc "$tarball" | tree)" "$expected"

# The packaged program: stripped, and for the machine and Debian architecture its target's record names
# (TABLECOPY_TARGET_ELF, TABLECOPY_TARGET_ARCHITECTURE), or, built for this machine, this machine's own.
tar -xzf "$tarball" -C "$scratch" "usr/$bindir/tablecopy"
program=$scratch/usr/$bindir/tablecopy
sections=$(readelf -SW "$program")
for section in .symtab .comment; do
    ! grep -qF " $section " <<<"$sections" || fail "the packaged program keeps its $section section"
done
field() { readelf -h "$1" | sed -n "s/^ *$2: *//p"; }
if [[ -n ${TABLECOPY_TARGET_ELF:-} ]]; then
    IFS=, read -r machine class endian flag <<<"$TABLECOPY_TARGET_ELF"
    program_architecture=$TABLECOPY_TARGET_ARCHITECTURE
else
    # readelf's own header is this machine's.
    machine=$(field /proc/self/exe Machine) class=$(field /proc/self/exe Class) flag=""
    endian=$(field /proc/self/exe Data | sed 's/.* \([a-z]*\) endian$/\1/')
    program_architecture=$(dpkg --print-architecture)
fi
[[ $(field "$program" Machine) == "$machine" && $(field "$program" Class) == "$class" &&
    $(field "$program" Data) == *" $endian endian" && $(field "$program" Flags) == *"$flag"* ]] ||
    fail "the packaged program is not for $machine ($class, $endian endian${flag:+, $flag}):"$'\n'"$(readelf -h "$program")"
architecture=$(dpkg-deb -f "$deb" Architecture)
[[ $architecture == "$program_architecture" ]] ||
    fail "the .deb says Architecture $architecture, but holds a program for $program_architecture"
[[ $(basename "$deb") == *_"$architecture".deb && $(basename "$tarball") == *-"$architecture".tar.gz ]] ||
    fail "the package names do not name the architecture $architecture: $(basename "$deb") $(basename "$tarball")"
"${emulator[@]}" "$program" </dev/null

# A program built with debug information ships it in a -dbgsym package, under the packaged program's build ID.
debug_deb=$(find "$package_dir" -maxdepth 1 -name '*-dbgsym_*.deb')
if readelf -SW "$installed/$bindir/tablecopy" | grep -qF " .debug_info "; then
    [[ -f $debug_deb ]] || fail "the program has debug information, but there is no -dbgsym package"
    build_id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
    [[ -n $build_id ]] || fail "the packaged program has no build ID"
    same_tree -dbgsym.deb "$(dpkg-deb --fsys-tarfile "$debug_deb" | tree)" "$({
        printf 'drwxr-xr-x 0/0 %s\n' ./ usr/ usr/lib/ usr/lib/debug/ usr/lib/debug/.build-id/ \
            "usr/lib/debug/.build-id/${build_id:0:2}/" usr/share/ usr/share/doc/
        echo "-rw-r--r-- 0/0 usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
        echo "lrwxrwxrwx 0/0 usr/share/doc/tablecopy-dbgsym -> tablecopy"
    } | LC_ALL=C sort -k 3)"
    version=$(dpkg-deb -f "$deb" Version)
    for field in "Depends: tablecopy (= $version)" "Build-Ids: $build_id" "Section: debug" \
        "Auto-Built-Package: debug-symbols" "Architecture: $architecture"; do
        grep -qxF "$field" <<<"$(dpkg-deb -f "$debug_deb")" || fail "the -dbgsym package lacks the field $field"
    done
    echo "the -dbgsym package holds the debug information for build ID $build_id"
else
    [[ -z $debug_deb ]] || fail "a -dbgsym package for a program without debug information"
fi

dpkg-deb -f "$deb" Package Version Architecture Depends Maintainer
echo "installed tree runs; .deb and .tar.gz hold the same tree, root-owned, stripped, for $architecture"
