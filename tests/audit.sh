#!/usr/bin/env bash
# Audits the real program with an outside tool, and skips (exit 77) when the tool is not installed.
#   audit.sh strace PROGRAM [EMULATOR...]
#                              fails on any call that opens, reads or writes, or an end other than exit_group(0);
#                              with an emulator (qemu-user), on the calls its -strace reports the program making
#   audit.sh memcheck PROGRAM  fails on any error valgrind's memcheck reports, leaks included
#   audit.sh gdb PROGRAM       fails unless a debugger stopped at exit sees the table copied and the cursor at 7,
#                              then, after a further call, all zeros and the cursor still at 7 (debug builds)
set -euo pipefail
audit=$1
program=$2
emulator=("${@:3}")
skipped=77

tool=$audit
[[ $audit == memcheck ]] && tool=valgrind
package=$tool
[[ $audit == strace && ${#emulator[@]} -gt 0 ]] && tool=${emulator[0]} package=qemu-user
if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (apt-get install $package)"
    exit "$skipped"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT

case $audit in
strace)
    # The exit status is judged from the trace's last line.
    if [[ ${#emulator[@]} -gt 0 ]]; then
        "${emulator[@]}" -strace "$program" --help some arguments </dev/null 2>"$log" || true
    else
        strace -f -qq -o "$log" "$program" --help some arguments </dev/null || true
    fi
    # Both traces start every line with the process id, then the call's name.
    families='open|openat|openat2|creat|open_by_handle_at|read|readv|pread64|preadv|preadv2|write|writev|pwrite64'
    families+='|pwritev|pwritev2|sendfile|sendmsg|sendto|splice|vmsplice|tee|copy_file_range'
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
    ;;
memcheck)
    found_errors=99
    status=0
    valgrind --tool=memcheck --error-exitcode="$found_errors" --leak-check=full --errors-for-leak-kinds=all \
        --track-origins=yes --log-file="$log" "$program" --help some arguments </dev/null || status=$?
    cat "$log"
    if [[ $status -ne 0 ]]; then
        echo "FAILED: exit status $status under memcheck ($found_errors means memcheck found errors)"
        exit 1
    fi
    grep -q "ERROR SUMMARY: 0 errors" "$log"
    ;;
gdb)
    gdb -nx -batch -ex 'break exit' -ex run -ex up -ex 'print/x work_values' -ex 'print next_index' \
        -ex 'call main_program()' -ex up -ex 'print/x work_values' -ex 'print next_index' -ex kill \
        "$program" </dev/null >"$log" 2>&1 || true
    expected='$1 = {0x408f5c29, 0x4043d70a, 0x3e4ccccd, 0x40051eb8, 0x407851ec, 0x40570a3d}
$2 = 7
$3 = {0x0, 0x0, 0x0, 0x0, 0x0, 0x0}
$4 = 7'
    if [[ $(grep '^\$' "$log") != "$expected" ]]; then
        cat "$log"
        printf 'FAILED: the debugger did not see, in order:\n%s\n' "$expected"
        exit 1
    fi
    echo "at exit the debugger sees the six patterns and next_index 7; after a further call zeros and 7"
    ;;
*)
    echo "usage: audit.sh strace|memcheck|gdb PROGRAM [EMULATOR...]" >&2
    exit 2
    ;;
esac
