#!/usr/bin/env bash
# Watches the program from the kernel, where it cannot see the watcher: every system call of its process, read from
# kernel tracepoints with eBPF (bpftrace), with no ptrace and no seccomp filter attached, under each condition of
# user_runs.sh, and judged by tests/facts/allowed_calls as the strace audit judges its trace: nothing written, the last
# call exit_group(0), every other allowed, a dynamic program's loader opening just its cache and the libraries ldd
# lists. Needs root, to load eBPF programs; skips elsewhere, saying why.
#   ebpf_audit.sh COMPILER [FLAG...] -- PROGRAM [ROOT]
# COMPILER and its FLAGs: the program's C or C++ compiler, as its build compiles for it, whose headers number the
# system calls (a 32-bit program's are its own ABI's) and the flags. ROOT: a root the program is installed in, at
# PROGRAM there; it runs there through chroot, as an installed user's program.
set -euo pipefail
source "$(dirname "$0")/init.sh"
source "$(dirname "$0")/start_up_calls.sh"
arguments=("$@") # as given, for the same script again in a namespace of its own
compiler=()
while [[ $# -gt 0 && $1 != -- ]]; do
    compiler+=("$1")
    shift
done
[[ $# -ge 2 && ${#compiler[@]} -gt 0 ]] || fail "usage: ebpf_audit.sh COMPILER [FLAG...] -- PROGRAM [ROOT]"
program=$2 root=${3:-}
# By its absolute path, as the runs start from a directory of their own (a root's program is that root's path).
[[ -n $root ]] || program=$(realpath "$program")
needs_root "loading eBPF programs"
# The kernel's tracepoints are read through tracefs: where it is not mounted, it is, in a mount namespace of this
# audit's own, which ends with it.
events=/sys/kernel/tracing/events/raw_syscalls
if [[ ! -d $events ]]; then
    [[ -z ${TABLECOPY_IN_OWN_MOUNTS:-} ]] ||
        skip "tracefs cannot be mounted here, so the kernel's tracepoints cannot be read"
    # In a chroot, whose root is no mount point, the namespace keeps the propagation it is given (mounts_apart), and
    # /sys, whose mounts could otherwise reach the machine's, is made private in it first.
    mounts_apart
    [[ ${#apart[@]} -gt 0 ]] || skip "tracefs is not mounted, and no mount namespace can be made here to mount it in"
    TABLECOPY_IN_OWN_MOUNTS=1 exec "${apart[@]}" bash -c \
        'mount --make-rprivate /sys 2>/dev/null; mount -t tracefs tracefs /sys/kernel/tracing 2>/dev/null
        exec "$@"' ebpf_audit "$0" "${arguments[@]}"
fi
scratch "$PWD"
chmod 755 "$work"
# Whether eBPF programs load here at all (a container may refuse them even to root): bpftrace's own words if not.
timeout 60 bpftrace -e 'BEGIN { exit(); }' >"$work/probe.log" 2>&1 ||
    skip "bpftrace cannot load its programs here: $(grep -m 1 -v RLIMIT_MEMLOCK "$work/probe.log")"

# This machine's numbers: the system calls' names, and the values of the flags the list names.
calls_by_number=$("${compiler[@]}" -dM -E -x c++ - <<<'#include <sys/syscall.h>' |
    sed -nE 's/^#define __NR_([a-z0-9_]+) ([0-9]+)$/\2 \1/p')
[[ -n $calls_by_number ]] || fail "${compiler[*]} gives no system-call numbers (<sys/syscall.h>)"
reader=(awk -f "$(dirname "$0")/../facts/allowed_calls.awk")
mapfile -t flags < <("${reader[@]}" -v form=flags "$(dirname "$0")/../facts/allowed_calls")
read -r -a values <<<"$("${compiler[@]}" -E -P -x c++ - <<<$'#include <sys/mman.h>\n#include <fcntl.h>\n'"${flags[*]}" |
    tail -n 1)"
flag_values=""
for index in "${!flags[@]}"; do
    [[ ${values[index]:-} =~ ^(0x)?[0-9a-fA-F]+$ ]] ||
        fail "the list's flag ${flags[index]} is no number in ${compiler[*]}'s headers: ${values[index]:-nothing}"
    flag_values+="${flags[index]}=$((values[index])) "
done
# The arguments the list reads as paths, which the observer reads as strings: a condition of bpftrace's for each.
path_reads=""
while read -r call argument; do
    number=$(awk -v name="$call" '$2 == name { print $1 }' <<<"$calls_by_number")
    [[ -z $number ]] || path_reads+="    if (args->id == $number) { @path[tid] = args->args[$argument]; @argument[tid] = $argument; }"$'\n'
done < <("${reader[@]}" -v form=paths "$(dirname "$0")/../facts/allowed_calls")

# Every process the run starts, from the command bpftrace starts on: its exec and every call it enters, in order.
# A path is read as its call returns: the kernel has read it then, and so brought in its page, which eBPF cannot.
cat >"$work/observer.bt" <<EOF
BEGIN { @tracked[cpid] = 1; }
tracepoint:sched:sched_process_fork /@tracked[args->parent_pid]/ { @tracked[args->child_pid] = 1; }
tracepoint:sched:sched_process_exec /@tracked[pid]/ { printf("%llu %d exec %s\n", nsecs, pid, str(args->filename)); }
tracepoint:raw_syscalls:sys_enter /@tracked[pid]/ {
    printf("%llu %d %d %lx %lx %lx %lx %lx %lx\n", nsecs, pid, args->id, args->args[0], args->args[1], args->args[2],
        args->args[3], args->args[4], args->args[5]);
$path_reads}
tracepoint:raw_syscalls:sys_exit /@tracked[pid] && @path[tid]/ {
    printf("%llu %d path %d %s\n", nsecs, pid, @argument[tid], str(uptr(@path[tid])));
    delete(@path[tid]);
    delete(@argument[tid]);
}
tracepoint:sched:sched_process_exit /@tracked[pid]/ { delete(@tracked[pid]); }
END { clear(@tracked); clear(@path); clear(@argument); }
EOF

# The conditions, each run as the command that bpftrace starts: by path in an empty environment; installed, in a
# login-like environment with random arguments, each way of user_runs.sh.
source "$(dirname "$0")/user_runs.sh"
inside=() target=$program libraries_command=(ldd "$program")
if [[ -n $root ]]; then
    inside=(chroot "$root") libraries_command=(chroot "$root" ldd "$program")
    home=/root
    mapfile -t login < <(login_environment "$home")
    login=("${login[@]/#PATH=\/root\/.local\/bin:/PATH=}")
    installed=$program
else
    home=$work/home
    user_home "$home" "$program"
    mapfile -t login < <(login_environment "$home")
    installed=$home/.local/bin/tablecopy
fi
libraries=""
if [[ $(linking "${root:+$root}$program") == dynamic ]]; then
    libraries=$("${libraries_command[@]}" 2>/dev/null | sed -n 's/.* => \(\/[^ ]*\) (0x.*/\1/p')
    build=dynamic
else
    build=static
fi
strlen=200 # the longest string bpftrace reads, its end included
for way in "${traced_runs[@]}"; do
    read -r condition named_by through <<<"$way"
    read -r -a arguments <<<"$(random_arguments)"
    if [[ $condition == by_path ]]; then
        target=$program command=(env -i "$program" --help some arguments)
    else
        user_start "$home" "$installed" "$named_by" "$through" "${arguments[@]}"
        target=$start_target command=(env -i -C "$start_directory" "${login[@]}" "${start_command[@]}")
    fi
    printf 'exec >%q 2>&1 </dev/null\nexec' "$work/written" >"$work/run.sh"
    printf ' %q' "${inside[@]}" "${command[@]}" >>"$work/run.sh"
    : >"$work/events"
    # bpftrace starts the command itself, once every probe is attached. It splits the command at spaces, so the
    # script is named from its own directory; and bash reads it, as the quotes printf wrote are bash's.
    (cd "$work" && BPFTRACE_STRLEN=$strlen timeout -s KILL "$tool_time_limit" bpftrace -q -o events \
        -c "$(command -v bash) run.sh" observer.bt >bpftrace.log 2>&1) ||
        { cat "$work/bpftrace.log"; fail "$condition: bpftrace could not watch the run"; }
    ! grep -q 'Lost [0-9]* events' "$work/bpftrace.log" "$work/events" || fail "$condition: bpftrace lost events"
    [[ ! -s $work/written ]] || fail "$condition: the program wrote:" "$(cat "$work/written")"
    # The calls of the process that became the program, from its exec on, named, in strace's form with numbers.
    calls=$(sort -n -k1,1 "$work/events" | target=$target awk -v numbers="$calls_by_number" -v strlen="$strlen" '
        BEGIN { target = ENVIRON["target"]; n = split(numbers, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); name[f[1]] = f[2] } }
        $3 == "exec" { # the path, spaces and all, as far as bpftrace reads strings
            path = $0; for (i = 0; i < 3; i++) sub(/^[^ ]* /, "", path)
            if (!program && (path == target || (length(path) == strlen - 1 && index(target, path) == 1))) program = $2
            next
        }
        !program || $2 != program { next }
        $3 == "path" { # the path of the call before, read as it returned
            path = $0
            for (i = 0; i < 4; i++) sub(/^[^ ]* /, "", path)
            argument[calls, $4] = "\"" path "\""
            next
        }
        { calls++; name_of[calls] = ($3 in name) ? name[$3] : "syscall_" $3
          for (i = 0; i < 6; i++) argument[calls, i] = "0x" $(4 + i) }
        END {
            for (call = 1; call <= calls; call++) {
                line = name_of[call] "("; for (i = 0; i < 6; i++) line = line (i ? "," : "") argument[call, i]
                print line ")"
            }
        }')
    [[ -n $calls ]] || { cat "$work/bpftrace.log"; fail "$condition: the observer saw no run of $target"; }
    last=$(tail -n 1 <<<"$calls")
    [[ $last == exit_group\(0x0,* ]] || fail "$condition: the last call is not exit_group(0): $last"
    faults=$(start_up_faults "$condition" "$build" "$libraries" "" "$flag_values" <<<"$calls")
    [[ -z $faults ]] || fail "$faults"
    echo "$condition: $(wc -l <<<"$calls") system calls seen from the kernel, all of the C library's start-up; the" \
        "last is exit_group(0)"
done
