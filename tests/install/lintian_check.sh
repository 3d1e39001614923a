#!/usr/bin/env bash
# Runs Debian's package checker, at every level it has, on each .deb in PACKAGE_DIR, and fails on any tag it
# reports.
# Usage: lintian_check.sh PACKAGE_DIR
set -euo pipefail
source "$(dirname "$0")/../audits/init.sh"
package_dir=$1
mapfile -t debs < <(find "$package_dir" -maxdepth 1 -name '*.deb' | sort)
[[ ${#debs[@]} -gt 0 ]] || fail "no .deb in $package_dir"
# lintian warns on standard error when run as root; the tags are on standard output. It unpacks the packages in
# TMPDIR, whose path it misreads where it holds a letter beyond ASCII (it then reports tags on files it could not
# open): a directory of its own in /tmp serves.
lintian_tmp=$(mktemp -d /tmp/lintian.XXXXXX)
at_exit "rm -rf $(printf %q "$lintian_tmp")"
status=0
tags=$(TMPDIR=$lintian_tmp lintian --pedantic --display-info --display-experimental "${debs[@]}" 2>"$lintian_tmp/stderr") ||
    status=$?
[[ $status -eq 0 || -n $tags ]] || tags=$(cat "$lintian_tmp/stderr") # no tag, yet it failed: what lintian said
names=$(for deb in "${debs[@]}"; do basename "$deb"; done)
if [[ -n $tags || $status -ne 0 ]]; then
    fail "lintian (exit $status) on ${names//$'\n'/, }:"$'\n'"$tags"
fi
echo "lintian reports nothing on ${names//$'\n'/, }, at any level"
