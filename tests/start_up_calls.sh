# The system calls a C library's start-up makes, in the forms that touch no file, descriptor or other process:
# memory (anonymous maps only), thread and signal set-up, its own stack limit (read, never set), the link to its own
# program, randomness and the time (where randomness fails); for a dynamic program also its loader's: files opened
# read-only, each then read, examined, mapped privately and closed through a descriptor that is never 0, 1 or 2
# here, and the directories it searches when its cache cannot serve, examined by name. Sourced by the audits.
#   start_up_calls static|dynamic [RSEQ_NUMBER]
# prints an extended regular expression that matches the start of each such call as strace writes it with ", "
# made ",", or as qemu's -strace writes it (which names no rseq, but the call's number on the target: RSEQ_NUMBER).
start_up_calls() {
    local allowed=(
        'brk\(' 'arch_prctl\(ARCH_SET_FS,' 'set_thread_area\(' 'set_tid_address\(' 'set_robust_list\(' 'rseq\('
        'mprotect\(' 'munmap\(' 'mmap2?\([^,]*,[^,]*,[^,]*,[^,]*MAP_ANONYMOUS[^,]*,-1,'
        'prlimit64\(0,(RLIMIT_STACK|3),(NULL|0),' '(ugetrlimit|getrlimit)\((RLIMIT_STACK|3),' 'get_thread_area\('
        'readlink\("/proc/self/exe",' 'readlinkat\(AT_FDCWD,"/proc/self/exe",' 'getrandom\(' 'clock_gettime(64)?\('
    )
    [[ -z ${2:-} ]] || allowed+=("Unknown syscall $2\$")
    if [[ $1 == dynamic ]]; then
        local own='([3-9]|[1-9][0-9]+)'
        allowed+=(
            'access\("/etc/ld.so.preload",R_OK\)' 'openat\(AT_FDCWD,"[^"]+",O_RDONLY(\|O_LARGEFILE)?\|O_CLOEXEC\)'
            "(read|pread64)\\($own," "close\\($own\\)" "(newfstatat|statx)\\($own,\"\",.*AT_EMPTY_PATH"
            '(newfstatat|statx)\(AT_FDCWD,"/[^"]*",'
            "mmap2?\\([^,]*,[^,]*,[^,]*,MAP_PRIVATE(\\|MAP_[A-Z]+)*,$own,"
        )
    fi
    (IFS='|'; echo "${allowed[*]}")
}

# interpreter PROGRAM: the loader PROGRAM names, or nothing for a static program.
interpreter() {
    readelf -lW "$1" 2>/dev/null | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p'
}

# linking PROGRAM: "dynamic" when it names a loader, else "static".
linking() {
    if [[ -n $(interpreter "$1") ]]; then echo dynamic; else echo static; fi
}
