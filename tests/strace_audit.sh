#!/usr/bin/env bash
# Traces the program and fails on any call that opens, reads or writes, or on an end other than exit_group(0).
set -euo pipefail
program=$1
skipped=77

if ! command -v strace >/dev/null; then
    echo "SKIPPED: strace is not installed (apt-get install strace)"
    exit "$skipped"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The exit status is judged from the trace below.
strace -f -qq -o "$log" "$program" --help some arguments </dev/null || true

# With -f every line starts with the process id, then the call's name.
families='open|openat|openat2|creat|open_by_handle_at|read|readv|pread64|preadv|preadv2|write|writev|pwrite64|pwritev|pwritev2|sendfile|sendmsg|sendto|splice|vmsplice|tee|copy_file_range'
if grep -E "^[0-9]+ +($families)\(" "$log"; then
    echo "FAILED: the program opened, read or wrote (the calls above)"
    exit 1
fi
last=$(tail -n 1 "$log")
if [[ ! $last =~ ^[0-9]+\ +exit_group\(0\) ]]; then
    echo "FAILED: the last call is not exit_group(0): $last"
    exit 1
fi
echo "$(wc -l <"$log") system calls, none of them opens, reads or writes; the last is exit_group(0)"
