# shellcheck shell=bash disable=SC2034 # the scripts that source it read its variables
# Sourced by the shell checks (tests/*/*.sh, packaging/check_*.sh), in the manner of coreutils' tests/init.sh: how
# each check says that it failed or skipped, and names what it needs, and what gdb must see of a run. A skip exits
# 77, which CTest counts as a skip (SKIP_RETURN_CODE).

# The tools' output is read in English and sorted in byte order, whatever the caller's locale.
export LC_ALL=C

# How long one run of the program may take, anywhere it runs (natively, under an emulator, on a loaded machine), in
# seconds: a run takes a few milliseconds, so a program that blocks fails at once. tests/harness/checks.cmake reads
# this line for the harnesses and the test that every other test of the program waits for.
run_time_limit=20
# How long a run under a debugger or valgrind may take, which start slowly under emulators.
tool_time_limit=120

# at_exit COMMAND: runs COMMAND, a line of shell, when the check ends (but by SIGKILL), the last given first, as C's
# atexit runs its functions. A check ended by a failing command (set -e) says so last, naming the command: every
# failure has its FAILED line.
exit_commands=()
at_exit() {
    exit_commands=("$1" "${exit_commands[@]}")
}
check_ended() {
    local status=$? command
    for command in "${exit_commands[@]}"; do
        eval "$command" || true
    done
    if [[ $status -ne 0 && $status -ne 77 && -n ${stopped_at:-} && -z ${said_why:-} ]]; then
        echo "FAILED: ${0##*/} stopped at $stopped_at (exit status $status)"
    fi
    exit "$status"
}
trap check_ended EXIT
set -E # functions, too, say where they stopped
trap 'stopped_at="line $LINENO, where this failed: $BASH_COMMAND"' ERR

# scratch [DIRECTORY]: sets work to a new directory for the check's own files, removed when the check ends (never
# past a mount). It is made in DIRECTORY (made if missing), else the working directory, the build tree where ctest
# runs the checks; not in TMPDIR, which may be mounted noexec and so not let a copy of the program run there.
scratch() {
    mkdir -p "${1:-$PWD}"
    work=$(mktemp -d "$(cd "${1:-$PWD}" && pwd)/scratch.XXXXXX") # an absolute path, whatever it is given
    at_exit "rm -rf --one-file-system $(printf %q "$work")"
}

# mounts_apart: sets apart to the command words that run another in a mount namespace of its own, where its mounts end
# with its last process, even one stopped from outside with SIGKILL; none where no namespace can be made (not root).
# In a chroot, whose root is no mount point, the namespace keeps the propagation it is given.
mounts_apart() {
    apart=()
    # Asked with the propagation unchanged: unshare's default makes / private, which fails where / is no mount point.
    unshare --mount --propagation unchanged true 2>/dev/null || return 0
    local propagation=private
    unshare --mount --propagation private true 2>/dev/null || propagation=unchanged
    apart=(env TABLECOPY_MOUNTS_APART=1 unshare --mount --propagation "$propagation")
}

# sh_quoted WORD: WORD quoted for any POSIX shell (gdb starts the program through one), whatever it holds.
sh_quoted() {
    printf "'%s'\n" "${1//\'/\'\\\'\'}"
}

# fail MESSAGE...: the check failed, saying why.
fail() {
    echo "FAILED: $*"
    said_why=1
    exit 1
}

# skip MESSAGE...: the check cannot apply here, saying why; where it is required (TABLECOPY_AUDITS_REQUIRED, which
# the build's TABLECOPY_REQUIRE_AUDITS sets), that fails it.
skip() {
    [[ -z ${TABLECOPY_AUDITS_REQUIRED:-} ]] || fail "required here (TABLECOPY_REQUIRE_AUDITS), but: $*"
    echo "SKIPPED: $*"
    exit 77
}

# needs_root WHAT: skips unless the check runs as root, saying that WHAT needs it. No requirement makes this skip a
# failure: ordinary users run CI's checks too, and .ci/run names what it leaves to root.
needs_root() {
    [[ $(id -u) -ne 0 ]] || return 0
    echo "SKIPPED: $1 needs root"
    exit 77
}

# build_facts FILE KEY...: the facts FILE holds (a build's tablecopy-build: KEY=VALUE lines, which CMakeLists.txt
# writes), by name in the array build_fact; fails naming FILE where it is not such a file or lacks a KEY asked for.
build_facts() {
    local file=$1 line key
    shift
    declare -gA build_fact=()
    [[ -f $file ]] || fail "$file is missing (configure its build)"
    while IFS= read -r line; do
        [[ $line =~ ^([a-z_]+)=(.*)$ ]] || fail "$file is not a build's facts (configure its build again): $line"
        build_fact[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    done <"$file"
    for key in "$@"; do
        [[ -v build_fact[$key] ]] || fail "$file names no $key (configure its build again)"
    done
}

# require TOOL PACKAGE: skips unless TOOL is on PATH, naming the Debian package that holds it.
require() {
    command -v "$1" >/dev/null || skip "$1 is not installed (apt-get install $2)"
}

# The command lines users give the program, each a line of words: none, one, and many arguments. The debugger
# audit and the install checks run each, as users start gdb and the installed program.
argument_lines=("" "--help" "--help some arguments -x --output=/tmp/x -- a")

# What a debugger stopped at exit looks at, from main's frame (gdb_at_exit, as gdb's -ex options), and the lines
# gdb prints of it after a whole run (gdb_at_exit_seen): the bit patterns of expected_values moved, and the cursor
# past them; and what it prints after a further call (gdb_after_further_call_seen, as the third and fourth prints):
# as many zeros, and the cursor where it was.
mapfile -t expected_bits < <(grep -E '^0x[0-9A-Fa-f]{8}$' "$(dirname "${BASH_SOURCE[0]}")/../facts/expected_values")
expected_cursor=$((${#expected_bits[@]} + 1))
gdb_at_exit=(-ex up -ex 'print/x work_values' -ex 'print next_index')
gdb_at_exit_seen="\$1 = {$(IFS=,; bits="${expected_bits[*],,}"; echo "${bits//,/, }")}
\$2 = $expected_cursor"
gdb_after_further_call_seen="\$3 = {$(printf '0x0, %.0s' "${expected_bits[@]}" | sed 's/, $//')}
\$4 = $expected_cursor"
