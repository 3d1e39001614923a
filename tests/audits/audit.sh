#!/usr/bin/env bash
# Audits the real program with an outside tool, which its check declares it needs.
#   audit.sh strace PROGRAM [EMULATOR...]
#                              fails on any call but those of the C library's start-up (tests/facts/allowed_calls; a
#                              dynamic program's loader opening read-only just the libraries ldd lists), and on an
#                              end other than exit_group(0), under each condition of user_runs.sh; with an
#                              emulator (qemu-user), judges the calls its -strace reports the program making
#   audit.sh memcheck PROGRAM  fails on any error valgrind's memcheck reports, leaks included
#   audit.sh static-pie PROGRAM
#                              fails unless the program is static and position-independent: an ELF of type DYN
#                              with no interpreter and no shared library
#   audit.sh gdb PROGRAM BUILT|- [LAUNCHER...]
#                              fails unless a debugger stopped at exit sees the table copied and the cursor past
#                              it, then, after a further call, all zeros and the cursor still there; PROGRAM has debug
#                              information, and when BUILT is named, the same loaded image as BUILT. With a launcher (the
#                              bare board's), the debugger attaches to the board, which the launcher holds for it
set -euo pipefail
source "$(dirname "$0")/init.sh"
source "$(dirname "$0")/start_up_calls.sh"
audit=$1
program=$2
emulator=("${@:3}") # strace: the emulator that runs the program, if any

# The tools each audit needs are its check's declaration's (tests/audits/audits.cmake), which skips without them. A
# program for another machine (the board) needs gdb-multiarch and that machine's binutils.
debugger=gdb objcopy=objcopy start=run
if [[ $audit == gdb && $# -gt 3 ]]; then
    debugger=gdb-multiarch objcopy=arm-none-eabi-objcopy start=continue
fi
scratch "$PWD"
log=$work/log

case $audit in
strace)
    # By its path in an empty environment (a library preloaded into whatever runs the tests would add its own calls
    # to the loader's), and as users start it, each way of user_runs.sh, installed in a home, in a login-like
    # environment, with random arguments; under an emulator, the ways that start it directly. Only the program's own
    # calls are judged: those of its process from its start on.
    source "$(dirname "$0")/user_runs.sh"
    user_home "$work/home" "$program"
    installed=$work/home/.local/bin/tablecopy
    mapfile -t login < <(login_environment "$work/home")
    build=$(linking "$program")
    libraries=""
    [[ ${#emulator[@]} -gt 0 || $build == static ]] || libraries=$(libraries_of "$program")
    for way in "${traced_runs[@]}"; do
        read -r condition named_by through <<<"$way"
        read -r -a arguments <<<"$(random_arguments)"
        if [[ $condition == by_path ]]; then
            directory=$work/home target=$program environment=() started=("$program" --help some arguments)
        else
            user_start "$work/home" "$installed" "$named_by" "$through" "${arguments[@]}"
            directory=$start_directory target=$start_target environment=("${login[@]}")
            started=("${start_command[@]}")
        fi
        if [[ ${#emulator[@]} -gt 0 ]]; then
            # No shell here can start another machine's program: nothing registers qemu-user for it. qemu starts
            # the program itself, by the path the way names, and names it as told (-0).
            [[ $through == direct ]] || continue
            command=("$(command -v "${emulator[0]}")" "${emulator[@]:1}" -strace -0 "${started[0]}" "$target"
                "${started[@]:1}")
            (cd "$directory" && timeout "$run_time_limit" env -i "${environment[@]}" "${command[@]}" </dev/null \
                >/dev/null 2>"$log.$condition") || true
            calls=$(sed -E 's/^[0-9]+ +//; s/, /,/g' "$log.$condition")
        else
            command=("$(command -v strace)" -ff -qq -o "$log.$condition" "${started[@]}")
            (cd "$directory" && timeout "$run_time_limit" env -i "${environment[@]}" "${command[@]}" </dev/null \
                >"$log.$condition.written" 2>&1) || true
            [[ ! -s $log.$condition.written ]] || fail "$condition: the program wrote:" "$(cat "$log.$condition.written")"
            # The trace of the process that became the program, from the call that made it so: each process's
            # trace is a file of its own.
            calls=$(start="execve(\"$(strace_string "$target")\"," awk '
                FNR == 1 { found = 0 }
                index($0, ENVIRON["start"]) == 1 && / = 0$/ { found = 1; next }
                found' "$log.$condition".* | sed -E 's/, /,/g')
        fi
        [[ -n $calls ]] || fail "$condition: no trace of the program ($target)"
        last=$(tail -n 1 <<<"$calls")
        [[ $last =~ ^exit_group\(0\) ]] || { cat "$log.$condition"*; fail "$condition: the last call is not exit_group(0): $last"; }
        faults=$(start_up_faults "$condition" "$build" "$libraries" "${TABLECOPY_RSEQ_NUMBER:-}" <<<"$calls")
        [[ -z $faults ]] || { cat "$log.$condition"*; fail "$faults"; }
        echo "$condition: $(wc -l <<<"$calls") system calls, all of the C library's start-up$([[ -z $libraries ]] ||
            echo ", the loader's opens of its cache and the libraries ldd lists among them");" \
            "the last is exit_group(0)"
    done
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
    # A session for each command line users give. What the program writes goes to a file of its own, which must
    # stay empty.
    written=$log.written
    expected="$gdb_at_exit_seen"$'\n'"$gdb_after_further_call_seen"
    for arguments in "${argument_lines[@]}"; do
        : >"$written"
        run=$start
        [[ $start == continue ]] || run="run $arguments </dev/null >$(sh_quoted "$written") 2>&1"
        session=(-ex 'break exit' -ex "$run" "${gdb_at_exit[@]}" -ex 'call main_program()' "${gdb_at_exit[@]}" -ex kill)
        if [[ ${#launcher[@]} -gt 0 ]]; then
            # A launcher that can hold the program for a debugger (the board's) talks gdb's protocol on a pipe, and
            # writes the program's console to the file its TABLECOPY_BOARD_CONSOLE names. gdb starts the pipe
            # through a shell: each word is quoted for it.
            pipe=""
            for word in "${launcher[@]}" --debugger "$program"; do
                pipe+="$(sh_quoted "$word") "
            done
            TABLECOPY_BOARD_CONSOLE=$written timeout "$tool_time_limit" "$debugger" -nx -batch \
                -ex "target remote | $pipe$arguments" "${session[@]}" \
                "$program" </dev/null >"$log" 2>&1 || true
        else
            timeout "$tool_time_limit" "$debugger" -nx -batch "${session[@]}" "$program" </dev/null >"$log" 2>&1 || true
        fi
        if [[ $(grep '^\$' "$log") != "$expected" ]]; then
            cat "$log"
            fail "run with arguments \"$arguments\", the debugger did not see, in order:"$'\n'"$expected"
        fi
        [[ ! -s $written ]] || fail "run with arguments \"$arguments\", under the debugger the program wrote:" \
            "$(cat "$written")"
    done
    echo "with no argument, one and many, at exit the debugger sees the ${#expected_bits[@]} patterns and" \
        "next_index $expected_cursor; after a further call zeros and $expected_cursor"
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
