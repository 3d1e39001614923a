#!/usr/bin/env bash
# Audits the real program with an outside tool, and skips (exit 77) when the tool is not installed.
#   audit.sh strace PROGRAM [EMULATOR...]
#                              fails on any call but those of the C library's start-up (and a dynamic
#                              program's loader, opening read-only just the libraries ldd lists), and on an end
#                              other than exit_group(0); with an emulator (qemu-user), judges the calls its
#                              -strace reports the program making
#   audit.sh memcheck PROGRAM  fails on any error valgrind's memcheck reports, leaks included
#   audit.sh static-pie PROGRAM
#                              fails unless the program is static and position-independent: an ELF of type DYN
#                              with no interpreter and no shared library
#   audit.sh gdb PROGRAM BUILT|- [LAUNCHER...]
#                              fails unless a debugger stopped at exit sees the table copied and the cursor at 7,
#                              then, after a further call, all zeros and the cursor still at 7; PROGRAM has debug
#                              information, and when BUILT is named, the same loaded image as BUILT. With a launcher (the
#                              bare board's), the debugger attaches to the board, which the launcher holds for it
set -euo pipefail
source "$(dirname "$0")/init.sh"
source "$(dirname "$0")/start_up_calls.sh"
audit=$1
program=$2
emulator=("${@:3}") # strace: the emulator that runs the program, if any

tool=$audit
[[ $audit == memcheck ]] && tool=valgrind
[[ $audit == static-pie ]] && tool=readelf
package=$tool
[[ $tool == readelf ]] && package=binutils
[[ $audit == strace && ${#emulator[@]} -gt 0 ]] && tool=${emulator[0]} package=qemu-user
# A program for another machine (the board) needs gdb-multiarch and that machine's binutils.
debugger=gdb objcopy=objcopy start=run
if [[ $audit == gdb && $# -gt 3 ]]; then
    debugger=gdb-multiarch objcopy=arm-none-eabi-objcopy start=continue tool=gdb-multiarch package=gdb-multiarch
fi
require "$tool" "$package"
log=$(mktemp)
trap 'rm -f "$log" "$log".*' EXIT

case $audit in
strace)
    # In an empty environment, as the fault audit runs it: a library preloaded into whatever runs the tests would
    # add its own calls to the loader's.
    if [[ ${#emulator[@]} -gt 0 ]]; then
        timeout "$run_time_limit" env -i "$(command -v "${emulator[0]}")" "${emulator[@]:1}" -strace "$program" \
            --help some arguments </dev/null 2>"$log" || true
    else
        timeout "$run_time_limit" env -i "$(command -v strace)" -f -qq -o "$log" "$program" --help some arguments \
            </dev/null || true
    fi
    # The files a dynamic program's loader opens are exactly its cache and the libraries ldd lists.
    dynamic=false
    [[ ${#emulator[@]} -gt 0 || $(linking "$program") == static ]] || dynamic=true
    libraries=""
    ! $dynamic || libraries=$(libraries_of "$program")
    calls=$(sed -E 's/^[0-9]+ +//; s/, /,/g' "$log")
    [[ -n $calls ]] || fail "no trace of the program"
    # strace shows the execve that starts the program first; qemu starts it itself.
    [[ ${#emulator[@]} -gt 0 ]] || calls=$(sed '1{/^execve(/d}' <<<"$calls")
    last=$(tail -n 1 <<<"$calls")
    if [[ ! $last =~ ^exit_group\(0\) ]]; then
        cat "$log"
        fail "the last call is not exit_group(0): $last"
    fi
    unexpected=$(sed '$d' <<<"$calls" | outside_start_up "$(linking "$program")" "$libraries" \
        "${TABLECOPY_RSEQ_NUMBER:-}")
    if [[ -n $unexpected ]]; then
        cat "$log"
        fail "calls outside what the C library start-up makes (tests/allowed_calls):"$'\n'"$unexpected"
    fi
    if $dynamic; then
        needed=$( (echo /etc/ld.so.cache; echo "$libraries") | sort -u)
        opened=$(sed -n 's/^openat(AT_FDCWD,"\([^"]*\)",.*/\1/p' <<<"$calls" | sort -u)
        if [[ $opened != "$needed" ]]; then
            fail "the loader opened:"$'\n'"$opened"$'\n'"and not just its cache and the libraries ldd lists:"$'\n'"$needed"
        fi
        echo "the loader opened its cache and $(($(wc -l <<<"$needed") - 1)) libraries, as ldd lists them, read-only"
    fi
    echo "$(wc -l <<<"$calls") system calls, all of the C library's start-up; the last is exit_group(0)"
    ;;
memcheck)
    found_errors=99
    status=0
    timeout "$tool_time_limit" valgrind --tool=memcheck --error-exitcode="$found_errors" --leak-check=full \
        --errors-for-leak-kinds=all --track-origins=yes --log-file="$log" "$program" --help some arguments \
        </dev/null >"$log.written" 2>&1 || status=$?
    cat "$log"
    # valgrind must replace some of the loader's functions, and finds them by the loader's debug information.
    if grep -q 'Fatal error at startup: a function redirection' "$log"; then
        skip "valgrind needs the debug information of this program's loader, $(sed -n \
            's/.*soname matching: *//p' "$log" | head -n 1) (libc6-dbg of its architecture, which needs that" \
            "architecture added to this machine's dpkg)"
    fi
    if [[ $status -ne 0 ]]; then
        fail "exit status $status under memcheck ($found_errors means memcheck found errors)"
    fi
    [[ ! -s $log.written ]] || fail "under memcheck the program wrote:" "$(cat "$log.written")"
    grep -q "ERROR SUMMARY: 0 errors" "$log"
    ;;
gdb)
    # With the build's own program named too, the audited program must carry the same code: it is that program
    # built again with debug information, which changes no instruction.
    built=$3
    launcher=("${@:4}")
    # Everything that is loaded is compared, but the build ID, which hashes the debug information too.
    if [[ $built != - ]]; then
        image() { "$objcopy" -O binary --remove-section=.note.gnu.build-id "$1" "$2"; }
        image "$program" "$log.audited" && image "$built" "$log.built"
        same=true
        cmp -s "$log.audited" "$log.built" || same=false
        rm -f "$log.audited" "$log.built"
        $same || fail "$program and $built differ in what is loaded of them"
    fi
    # Stopped at exit: the work array in the caller's frame and the cursor; then once more after a further call.
    # What the program writes goes to a file of its own, which must stay empty.
    written=$log.written
    : >"$written"
    [[ $start == continue ]] || start="run --help some arguments </dev/null >$written 2>&1"
    session=(-ex 'break exit' -ex "$start" "${gdb_at_exit[@]}" -ex 'call main_program()' "${gdb_at_exit[@]}" -ex kill)
    if [[ ${#launcher[@]} -gt 0 ]]; then
        # A launcher that can hold the program for a debugger (the board's) talks gdb's protocol on a pipe, and
        # writes the program's console to the file its TABLECOPY_BOARD_CONSOLE names.
        TABLECOPY_BOARD_CONSOLE=$written timeout "$tool_time_limit" "$debugger" -nx -batch \
            -ex "target remote | ${launcher[*]} --debugger $program --help some arguments" "${session[@]}" \
            "$program" </dev/null >"$log" 2>&1 || true
    else
        timeout "$tool_time_limit" "$debugger" -nx -batch "${session[@]}" "$program" </dev/null >"$log" 2>&1 || true
    fi
    expected="$gdb_at_exit_seen"$'\n''$3 = {0x0, 0x0, 0x0, 0x0, 0x0, 0x0}
$4 = 7'
    if [[ $(grep '^\$' "$log") != "$expected" ]]; then
        cat "$log"
        fail "the debugger did not see, in order:"$'\n'"$expected"
    fi
    [[ ! -s $written ]] || fail "under the debugger the program wrote:" "$(cat "$written")"
    echo "at exit the debugger sees the six patterns and next_index 7; after a further call zeros and 7"
    ;;
static-pie)
    headers=$(readelf -hlWd "$program")
    if ! grep -qE '^ *Type: +DYN ' <<<"$headers"; then
        fail "not position-independent: $(grep Type: <<<"$headers")"
    fi
    if grep -qE '^ *INTERP |\(NEEDED\)' <<<"$headers"; then
        fail "not static: it names a loader or a library"
    fi
    echo "a static position-independent program: type DYN, no interpreter, no shared library"
    ;;
*)
    echo "usage: audit.sh strace|memcheck|static-pie|gdb PROGRAM [EMULATOR...]" >&2
    exit 2
    ;;
esac
