#!/usr/bin/env bash
# Runs Debian's package checker, at every level it has, on each .deb in PACKAGE_DIR, and fails on any tag it
# reports. Skips (exit 77) when lintian is not installed.
# Usage: lintian_check.sh PACKAGE_DIR
set -euo pipefail
package_dir=$1
if ! command -v lintian >/dev/null; then
    echo "SKIPPED: lintian is not installed (apt-get install lintian)"
    exit 77
fi
if [[ -f $package_dir/skipped ]]; then
    echo "SKIPPED: no packages to check: $(cat "$package_dir/skipped")"
    exit 77
fi
mapfile -t debs < <(find "$package_dir" -maxdepth 1 -name '*.deb' | sort)
[[ ${#debs[@]} -gt 0 ]] || { echo "FAILED: no .deb in $package_dir"; exit 1; }
# lintian warns on standard error when run as root; the tags are on standard output.
status=0
tags=$(lintian --pedantic --display-info --display-experimental "${debs[@]}" 2>/dev/null) || status=$?
names=$(for deb in "${debs[@]}"; do basename "$deb"; done)
if [[ -n $tags || $status -ne 0 ]]; then
    printf 'FAILED: lintian (exit %s) on %s:\n%s\n' "$status" "${names//$'\n'/, }" "$tags"
    exit 1
fi
echo "lintian reports nothing on ${names//$'\n'/, }, at any level"
