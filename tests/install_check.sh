#!/usr/bin/env bash
# Checks the man page with groff, installs the build into a scratch prefix, builds the .deb and the .tar.gz into
# PACKAGE_DIR, and fails unless the installed program runs and both packages hold the same tree as Debian ships
# it: the stripped program, the compressed man page, the copyright file and the changelog, directories 0755, all
# owned by root, labelled with the program's own architecture.
# Usage: install_check.sh BUILD_DIR CONFIGURATION MAN_PAGE PACKAGE_DIR [EMULATOR...]
set -euo pipefail
build_dir=$1
configuration=$2 # may be empty: a single-configuration build with no build type
man_page=$3
package_dir=$4
emulator=("${@:5}")
skipped=77

for tool in groff dpkg-deb dpkg-shlibdeps readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (apt-get install groff-base dpkg-dev binutils)"
        exit "$skipped"
    fi
done
fail() { echo "FAILED: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=$(groff -ww -man -z "$man_page" 2>&1)
[[ -z $warnings ]] || fail "groff warns about $man_page:"$'\n'"$warnings"

cmake --install "$build_dir" ${configuration:+--config "$configuration"} --prefix "$scratch/prefix" >/dev/null
for file in bin/tablecopy share/man/man1/tablecopy.1; do
    [[ -f $scratch/prefix/$file ]] || fail "the install has no $file"
done
"${emulator[@]}" "$scratch/prefix/bin/tablecopy" --help </dev/null

rm -rf "$package_dir"
(cd "$build_dir" && cpack ${configuration:+-C "$configuration"} -B "$package_dir" >/dev/null)
deb=$(find "$package_dir" -maxdepth 1 -name '*.deb')
tarball=$(find "$package_dir" -maxdepth 1 -name '*.tar.gz')
[[ -f $deb && -f $tarball ]] || fail "cpack made no .deb and .tar.gz in $package_dir"

# Each package: exactly this tree, with these modes, owned by root (uid and gid 0).
expected="drwxr-xr-x 0/0 usr/
drwxr-xr-x 0/0 usr/bin/
-rwxr-xr-x 0/0 usr/bin/tablecopy
drwxr-xr-x 0/0 usr/share/
drwxr-xr-x 0/0 usr/share/doc/
drwxr-xr-x 0/0 usr/share/doc/tablecopy/
-rw-r--r-- 0/0 usr/share/doc/tablecopy/changelog.gz
-rw-r--r-- 0/0 usr/share/doc/tablecopy/copyright
drwxr-xr-x 0/0 usr/share/man/
drwxr-xr-x 0/0 usr/share/man/man1/
-rw-r--r-- 0/0 usr/share/man/man1/tablecopy.1.gz"
tree() { tar -tv --numeric-owner | awk '{ name = $NF; if (name != "./") sub(/^\.\//, "", name); print $1, $2, name }' |
    LC_ALL=C sort -k 3; }
same_tree() { # same_tree PACKAGE LISTING EXPECTED
    [[ $2 == "$3" ]] || fail "the $1 holds:"$'\n'"$2"$'\n'"and not:"$'\n'"$3"
}
# The .deb also holds the root directory itself.
same_tree .deb "$(dpkg-deb --fsys-tarfile "$deb" | tree)" "drwxr-xr-x 0/0 ./"$'\n'"$expected"
same_tree .tar.gz "$(gzip -dc "$tarball" | tree)" "$expected"

# The packaged program: stripped, and of the architecture the package names.
tar -xzf "$tarball" -C "$scratch" usr/bin/tablecopy
program=$scratch/usr/bin/tablecopy
sections=$(readelf -SW "$program")
for section in .symtab .comment; do
    ! grep -qF " $section " <<<"$sections" || fail "the packaged program keeps its $section section"
done
machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
case $machine in
"Advanced Micro Devices X86-64") program_architecture=amd64 ;;
"Intel 80386") program_architecture=i386 ;;
AArch64) program_architecture=arm64 ;;
RISC-V) program_architecture=riscv64 ;;
"IBM S/390") program_architecture=s390x ;;
*) fail "no Debian architecture known here for an ELF program for $machine" ;;
esac
architecture=$(dpkg-deb -f "$deb" Architecture)
[[ $architecture == "$program_architecture" ]] ||
    fail "the .deb says Architecture $architecture, but holds a program for $machine ($program_architecture)"
[[ $(basename "$deb") == *_"$architecture".deb && $(basename "$tarball") == *-"$architecture".tar.gz ]] ||
    fail "the package names do not name the architecture $architecture: $(basename "$deb") $(basename "$tarball")"
"${emulator[@]}" "$program" </dev/null

dpkg-deb -f "$deb" Package Version Architecture Depends Maintainer
echo "installed tree runs; .deb and .tar.gz hold the same tree, root-owned, stripped, for $architecture"
