#!/usr/bin/env bash
# Checks the man page with groff, installs the build into a scratch prefix and builds the .deb and .tar.gz,
# and fails unless each holds the program (which must run) and its man page.
set -euo pipefail
build_dir=$1
man_page=$2
skipped=77

for tool in groff dpkg-deb; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (apt-get install groff-base dpkg)"
        exit "$skipped"
    fi
done

installed_files=(bin/tablecopy share/man/man1/tablecopy.1)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=$(groff -ww -man -z "$man_page" 2>&1)
if [[ -n $warnings ]]; then
    printf 'FAILED: groff warns about %s:\n%s\n' "$man_page" "$warnings"
    exit 1
fi

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
for file in "${installed_files[@]}"; do
    [[ -f $scratch/prefix/$file ]] || { echo "FAILED: the install has no $file"; exit 1; }
done
"$scratch/prefix/bin/tablecopy" --help </dev/null

(cd "$build_dir" && cpack -G "DEB;TGZ" -B "$scratch/packages" >/dev/null)
deb=$(find "$scratch/packages" -maxdepth 1 -name '*.deb')
tgz=$(find "$scratch/packages" -maxdepth 1 -name '*.tar.gz')
dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/deb-contents"
tar -tzf "$tgz" >"$scratch/tgz-contents"
for listing in deb-contents tgz-contents; do
    for file in "${installed_files[@]/#/usr/}"; do
        grep -Eq "^(\./)?$file\$" "$scratch/$listing" || { echo "FAILED: the ${listing%-contents} package has no $file"; exit 1; }
    done
done
dpkg-deb -f "$deb" Package Version Maintainer Description
echo "installed tree, .deb and .tar.gz hold bin/tablecopy and its man page; groff reports no warning"
