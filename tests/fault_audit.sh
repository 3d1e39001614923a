#!/usr/bin/env bash
# Runs the program under the faults a tight sandbox brings: every address-space and data limit from 0 up, in page
# steps, to the first at which it exits 0; then each system call it makes failed alone, with ENOSYS, EPERM and
# ENOMEM. Each run must end in one of:
#   exit 0        the program ran and exited 0, writing nothing;
#   kernel        the kernel did not run the program: no system call after its execve;
#   libc 127      the C library's start-up gave up with one of its own messages and status 127;
#   libc crash    the program died of a signal of its own before its first instruction could write anything.
# The last two are allowed only where the C library cannot do otherwise: in glibc builds, and in musl builds for a
# failed arch_prctl alone (musl answers a failed thread-pointer set-up with a crash, by design); musl must show no
# window below the limit from which it runs. Prints each build's windows and outcomes; fails on anything else.
# Skips (exit 77) without strace or prlimit, or when the program runs under an emulator.
# Usage: fault_audit.sh PROGRAM glibc|musl [EMULATOR...]
set -euo pipefail
program=$1
libc=$2
page=4096
sweep_end_kib=16384 # a program that has not run by then fails: the sweeps end
if [[ $# -gt 2 ]]; then
    echo "SKIPPED: the program runs under $(basename "$3"): limits and failed calls would hit the emulator, not it"
    exit 77
fi
for tool in strace prlimit; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (apt-get install strace util-linux)"
        exit 77
    fi
done
prlimit=$(command -v prlimit) # by its path: the runs have no PATH
program=$(realpath "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# How glibc's start-up (its loader's, in a dynamic program) says that it gives up.
libc_messages='Fatal glibc error: |cannot set %fs base address|set_thread_area failed'
libc_messages+='|cannot set up thread-local storage: |cannot allocate TLS data structures'
libc_messages+='|.*: error while loading shared libraries: '


# run_traced [STRACE_OPTION...] -- COMMAND...: runs it under strace in an empty environment; the outcome of the
# last program it starts (the program under test, after prlimit) in $outcome.
run_traced() {
    local options=()
    while [[ $1 != -- ]]; do options+=("$1"); shift; done
    shift
    # In a subshell whose own standard error is dropped: bash reports there the signal that ends a run.
    (env -i strace -f -q "${options[@]}" -o "$work/trace" "$@" >"$work/out" 2>"$work/err" </dev/null || true) \
        2>/dev/null
    local start ending calls
    start=$(grep -n ' execve(' "$work/trace" | tail -n 1 | cut -d: -f1 || true)
    # The program's own calls: after its execve, less strace's lines about signals and the end.
    calls=$(tail -n "+$((start + 1))" "$work/trace" | grep -cvE '^[0-9]+ +(---|\+\+\+) ' || true)
    ending=$(grep -E '^[0-9]+ +\+\+\+ ' "$work/trace" | tail -n 1 | sed -E 's/^[0-9]+ +//' || true)
    local output error
    output=$(cat "$work/out")
    error=$(cat "$work/err")
    if [[ $ending == "+++ exited with 0 +++" && -z $output && -z $error ]]; then
        outcome="exit 0"
    elif [[ $calls -eq 0 && $ending == "+++ killed by "* ]]; then
        outcome=kernel
    elif [[ $ending == "+++ exited with 127 +++" && -z $output ]] && grep -qE "^($libc_messages)" <<<"$error"; then
        outcome="libc 127 ($(head -n 1 <<<"$error" | sed -E 's/^[^:]*: error while loading shared libraries: //'))"
    elif [[ $ending == "+++ killed by "* && -z $output && -z $error ]]; then
        local signal=${ending#+++ killed by }
        outcome="libc crash (${signal% +++})"
    else
        outcome="unexpected: ${ending:-no end in the trace}; standard output ${output:+not }empty;"
        outcome+=" standard error: ${error:-empty}"
    fi
}

# allowed OUTCOME [FAILED_CALL]: whether this C library may end so.
allowed() {
    case $1 in
    "exit 0" | kernel) return 0 ;;
    "libc 127"* | "libc crash"*) [[ $libc == glibc || ($1 == "libc crash"* && ${2:-} == arch_prctl) ]] ;;
    *) return 1 ;;
    esac
}
judge() { # judge WHAT OUTCOME [FAILED_CALL]
    if ! allowed "$2" "${3:-}"; then
        echo "FAILED: $1: $2"
        failed=1
    fi
}

# The sweeps: the outcome at each limit, reported as windows of equal outcomes.
for limit in as data; do
    kib=0
    window_start=0 window_outcome=""
    report=()
    while :; do
        run_traced -- "$prlimit" "--$limit=$((kib * 1024))" "$program"
        judge "RLIMIT_${limit^^} $kib KiB" "$outcome"
        if [[ $outcome != "$window_outcome" ]]; then
            [[ -z $window_outcome ]] || report+=("$window_start-$((kib - page / 1024)) KiB $window_outcome")
            window_start=$kib window_outcome=$outcome
        fi
        [[ $outcome != "exit 0" ]] || break
        kib=$((kib + page / 1024))
        if ((kib > sweep_end_kib)); then
            echo "FAILED: RLIMIT_${limit^^}: the program does not exit 0 under any limit up to $sweep_end_kib KiB"
            exit 1
        fi
    done
    # Below the limit it runs from, musl must show the kernel's refusal alone.
    if [[ $libc == musl && ${#report[@]} -gt 1 ]]; then
        echo "FAILED: RLIMIT_${limit^^}: the musl program shows a window of its own below $kib KiB"
        failed=1
    fi
    echo "RLIMIT_${limit^^}: exit 0 from $kib KiB; below: ${report[*]/%/;}"
done

# Each system call of the program's own trace, failed alone; its end (exit_group) is the kernel's to carry out.
env -i strace -f -qq -o "$work/normal" "$program" </dev/null
calls=$(sed -E 's/^[0-9]+ +//; s/\(.*//' "$work/normal" | sed 1d | grep -vx exit_group | sort -u)
for call in $calls; do
    outcomes=()
    for error in ENOSYS EPERM ENOMEM; do
        run_traced -e "inject=$call:error=$error" -- "$program"
        judge "$call failing with $error" "$outcome" "$call"
        outcomes+=("$outcome")
    done
    # The musl program exits 0 whatever fails, but for arch_prctl.
    if [[ $libc == musl && $call != arch_prctl && ${outcomes[*]} != "exit 0 exit 0 exit 0" ]]; then
        echo "FAILED: $call failing: the musl program does not exit 0"
        failed=1
    fi
    if [[ ${outcomes[0]} == "${outcomes[1]}" && ${outcomes[1]} == "${outcomes[2]}" ]]; then
        echo "$call failing (ENOSYS, EPERM, ENOMEM): ${outcomes[0]}"
    else
        echo "$call failing: ENOSYS ${outcomes[0]}, EPERM ${outcomes[1]}, ENOMEM ${outcomes[2]}"
    fi
done
exit "$failed"
