#!/usr/bin/env bash
# Runs the program under the faults a tight sandbox brings: every address-space and data limit from 0 up, in page
# steps, to the first at which it exits 0; then each system call it makes failed alone, with ENOSYS, EPERM and
# ENOMEM. Every run is held to the outcome tests/facts/fault_outcomes documents for the build, and every call it makes
# before its end to the C library's start-up calls (tests/facts/allowed_calls; a message on standard error besides where
# the start-up gives up). Each run is bounded in time, and so the audit is by the number of its runs. Prints each
# limit's windows and each call's outcomes; fails on anything else. Skips (exit 77) without strace or prlimit, or
# under an emulator.
# Usage: fault_audit.sh PROGRAM glibc|musl [EMULATOR...]
set -euo pipefail
source "$(dirname "$0")/init.sh"
source "$(dirname "$0")/start_up_calls.sh"
table=$(dirname "$0")/../facts/fault_outcomes
invocation="$0 $*"
program=$1
build=$2-$(linking "$1")
page=4096
sweep_end_kib=16384 # a program that has not run by then fails: the sweeps end
# Bounded by its runs, not by a clock, which a busy machine would run out: each run has init.sh's run_time_limit,
# each sweep ends by sweep_end_kib, and each call is failed three ways.
[[ $# -le 2 ]] || skip "the program runs under $(basename "$3"): limits and failed calls would hit the emulator, not it"
grep -q "^$build " "$table" || fail "$table documents no build $build"
# A dynamic program's outcomes are its loader's: the table's are this machine's own loader's.
if [[ $(linking "$program") == dynamic && $(interpreter "$program") != "$(interpreter /bin/sh)" ]]; then
    skip "its loader, $(interpreter "$program"), is not this machine's ($(interpreter /bin/sh)), whose outcomes" \
        "$table documents"
fi
prlimit=$(command -v prlimit) # by its path: the runs by path have no PATH
program=$(realpath "$program")
libraries=$(libraries_of "$program")
scratch "$PWD"
# The runs take turns at the conditions of user_runs.sh that start no other program before it, whom a fault would
# hit first: by its path in an empty environment, and installed in a home, in a login-like environment, with random
# arguments, each way that starts it directly. So every fault meets each.
source "$(dirname "$0")/user_runs.sh"
user_home "$work/home" "$program"
mapfile -t login < <(login_environment "$work/home")
ways=()
for way in "${traced_runs[@]}"; do
    [[ $way != *" direct" ]] || ways+=("$way")
done
runs=0
failed=0
# How glibc's start-up (its loader's, in a dynamic program) says that it gives up.
libc_messages='Fatal glibc error: |cannot set %fs base address|set_thread_area failed'
libc_messages+='|cannot set up thread-local storage: |cannot allocate TLS data structures'
libc_messages+='|.*: error while loading shared libraries: |out of memory$'
# A few thousand runs: each starts as few processes besides strace and the program as it can.
linked=$(linking "$program")

# documented FAULT: sets $allowed, the outcomes the table allows for the fault (a call, or "limit"), as patterns,
# one a line. The table is read once for each fault.
declare -A documented_for=()
documented() {
    if [[ -z ${documented_for[$1]+set} ]]; then
        local row_build fault outcomes found=""
        while read -r row_build fault outcomes; do
            [[ $row_build == "$build" ]] || continue # its comments, and the other builds' rows
            if [[ "|$fault|" == *"|$1|"* ]]; then
                found=$outcomes
                break
            fi
            [[ $fault != "*" || $1 == limit ]] || found=$outcomes
        done <"$table"
        documented_for[$1]=${found// | /$'\n'}
    fi
    allowed=${documented_for[$1]}
}

# any_line_matches REGEX TEXT: whether a line of TEXT matches the extended regular expression.
any_line_matches() {
    local line
    while IFS= read -r line; do
        [[ ! $line =~ $1 ]] || return 0
    done <<<"$2"
    return 1
}

# run_traced [STRACE_OPTION...] -- COMMAND...: runs it under strace in an empty environment, bounded in time; the
# outcome of the program under test in $outcome, and in $stray the first of its calls outside the start-up's.
run_traced() {
    local options=()
    while [[ $1 != -- ]]; do options+=("$1"); shift; done
    shift
    # The command ends with the program, started each way in turn.
    local command=("$@") environment=() target=$program directory=$work/home arguments condition named_by through
    read -r condition named_by through <<<"${ways[runs % ${#ways[@]}]}"
    runs=$((runs + 1))
    if [[ $condition != by_path ]]; then
        read -r -a arguments <<<"$(random_arguments)"
        user_start "$work/home" "$work/home/.local/bin/tablecopy" "$named_by" "$through" "${arguments[@]}"
        command=("${command[@]:0:${#command[@]}-1}" "${start_command[@]}")
        environment=("${login[@]}") target=$start_target directory=$start_directory
    fi
    # In a subshell whose own standard error is dropped: bash reports there the signal that ends a run. timeout
    # ends strace and the program alike: they share its process group.
    # shellcheck disable=SC2015 # whatever fails, the run's outcome is read from its trace below
    (cd "$directory" && env -i "${environment[@]}" timeout -s KILL "$run_time_limit" strace -f -q "${options[@]}" \
        -o "$work/trace" "${command[@]}" >"$work/out" 2>"$work/err" </dev/null || true) 2>/dev/null
    # In one pass: the line of the execve that started the program (or nothing), whether it succeeded, strace's
    # last line about an end, and the program's own calls: those after that execve (or all, without it), less
    # strace's lines about signals and ends.
    local lines start started ending calls
    mapfile -t lines < <(start=" execve(\"$(strace_string "$target")\"," awk '
        { line[NR] = $0 }
        !first && index($0, ENVIRON["start"]) { first = NR }
        /^[0-9]+ +\+\+\+ / { ending = $0; sub(/^[0-9]+ +/, "", ending) }
        END {
            print first
            print (first && line[first] ~ / = 0$/) ? "started" : ""
            print ending
            for (i = first + 1; i <= NR; i++) {
                if (line[i] ~ /^[0-9]+ +(---|\+\+\+) /) continue
                call = line[i]; sub(/^[0-9]+ +/, "", call); gsub(/, /, ",", call)
                print call
            }
        }' "$work/trace")
    start=${lines[0]:-} started=${lines[1]:-} ending=${lines[2]:-}
    printf -v calls '%s\n' "${lines[@]:3}"
    calls=${calls%$'\n'}
    # Whether anything was written is the files' sizes: a newline or a NUL byte is a write too.
    local error=""
    [[ ! -s $work/err ]] || error=$(<"$work/err")
    if [[ -z $start ]]; then
        outcome="unexpected: no start of the program in the trace"
    elif [[ -z $ending ]]; then
        # Nothing after it can be judged in time: the audit ends here.
        fail "the program did not end within $run_time_limit s under strace ${options[*]}"
    elif [[ $ending == "+++ exited with 0 +++" && ! -s $work/out && ! -s $work/err ]]; then
        outcome="exit 0"
    elif [[ -z $started && -z $calls ]]; then
        outcome=kernel
    elif [[ $ending == "+++ exited with 127 +++" && ! -s $work/out ]] && any_line_matches "^($libc_messages)" "$error"
    then
        local first_line=${error%%$'\n'*}
        outcome="libc 127 (${first_line#*: error while loading shared libraries: })"
    elif [[ $ending == "+++ killed by "* && ! -s $work/out && ! -s $work/err ]]; then
        local signal=${ending#+++ killed by }
        outcome="libc crash (${signal% +++})"
    else
        local written=empty said=${error:-empty}
        [[ ! -s $work/out ]] || written="not empty"
        [[ -n $error || ! -s $work/err ]] || said="line ends alone"
        outcome="unexpected: ${ending:-no end in the trace}; standard output $written; standard error: $said"
    fi
    # Its last call ends it; a start-up that gives up writes its message first.
    local message='^$' judged=$calls last=${calls##*$'\n'} call
    [[ $outcome != "libc 127"* ]] || message='^writev?\(2,'
    [[ $last != exit_group\(* ]] || judged=${calls%"$last"}
    stray=""
    while IFS= read -r call; do
        [[ -z $call || $call =~ $message ]] || { stray=$call; break; }
    done <<<"$(outside_start_up "$linked" "$libraries" <<<"$judged")"
}

judge() { # judge WHAT FAULT: fails unless $outcome is one the table documents for the fault, by calls it allows
    local pattern allowed
    if [[ -n $stray ]]; then
        echo "FAILED: $1: a call outside the start-up's: $stray"
        failed=1
    fi
    documented "$2"
    while read -r pattern; do
        # shellcheck disable=SC2053 # the table's patterns are globs
        [[ -n $pattern && $outcome == $pattern ]] && return 0
    done <<<"$allowed"
    echo "FAILED: $1: $outcome, where $table documents: ${allowed//$'\n'/ or }"
    failed=1
}

# The sweeps: the outcome at each limit, reported as windows of equal outcomes.
windows=()
for limit in as data; do
    kib=0
    window_start=0 window_outcome=""
    report=()
    while :; do
        run_traced -- "$prlimit" "--$limit=$((kib * 1024))" "$program"
        [[ $outcome == "exit 0" && -z $stray ]] || judge "RLIMIT_${limit^^} $kib KiB" limit
        if [[ $outcome != "$window_outcome" ]]; then
            window_end=$((kib - page / 1024))
            [[ $window_start -eq $window_end ]] || window_end="$window_start-$window_end"
            [[ -z $window_outcome ]] || report+=("$window_end KiB $window_outcome")
            window_start=$kib window_outcome=$outcome
        fi
        [[ $outcome != "exit 0" ]] || break
        kib=$((kib + page / 1024))
        if ((kib > sweep_end_kib)); then
            fail "RLIMIT_${limit^^}: the program does not exit 0 under any limit up to $sweep_end_kib KiB"
        fi
    done
    echo "RLIMIT_${limit^^}: exit 0 from $kib KiB; below: ${report[*]/%/;}"
    below=$(printf '%s; ' "${report[@]}")
    windows+=("| \`RLIMIT_${limit^^}\` | $kib KiB | ${below%; } |")
done

# Each system call of the program's own trace, failed alone; its end (exit_group) is the kernel's to carry out.
run_traced -- "$program"
[[ $outcome == "exit 0" && -z $stray ]] || judge "the run without faults" none
calls=$(sed -E 's/\(.*//' <<<"$(sed -E 's/^[0-9]+ +//' "$work/trace")" | sed 1d | grep -vxE 'exit_group|\+\+\+.*' |
    sort -u)
for call in $calls; do
    outcomes=()
    for error in ENOSYS EPERM ENOMEM; do
        run_traced -e "inject=$call:error=$error" -- "$program"
        judge "$call failing with $error" "$call"
        outcomes+=("$outcome")
    done
    if [[ ${outcomes[0]} == "${outcomes[1]}" && ${outcomes[1]} == "${outcomes[2]}" ]]; then
        echo "$call failing (ENOSYS, EPERM, ENOMEM): ${outcomes[0]}"
    else
        echo "$call failing: ENOSYS ${outcomes[0]}, EPERM ${outcomes[1]}, ENOMEM ${outcomes[2]}"
    fi
done
[[ $failed -eq 0 ]] || exit "$failed"
# The limits' windows as the docs hold them: this output, pasted.
echo
echo "$invocation ($build), $(date -u +%F), on $(sed -n 's/^model name[^:]*: *//p' /proc/cpuinfo | head -n 1 |
    sed 's/ [0-9]*-Core Processor//'), Linux $(uname -r | cut -d- -f1):"
echo
echo "| limit | exits 0 from | below that |"
echo "|---|---:|---|"
printf '%s\n' "${windows[@]}"
