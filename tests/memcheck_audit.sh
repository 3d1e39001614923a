#!/usr/bin/env bash
# Runs the program under valgrind's memcheck and fails on any error it reports, leaks included.
set -euo pipefail
program=$1
skipped=77
memcheck_found_errors=99

if ! command -v valgrind >/dev/null; then
    echo "SKIPPED: valgrind is not installed (apt-get install valgrind)"
    exit "$skipped"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
valgrind --tool=memcheck --error-exitcode="$memcheck_found_errors" --leak-check=full --errors-for-leak-kinds=all \
    --track-origins=yes --log-file="$log" "$program" --help some arguments </dev/null || status=$?
cat "$log"
if [[ $status -ne 0 ]]; then
    echo "FAILED: exit status $status under memcheck ($memcheck_found_errors means memcheck found errors)"
    exit 1
fi
grep -q "ERROR SUMMARY: 0 errors" "$log"
