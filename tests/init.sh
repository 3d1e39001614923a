# Sourced by the shell checks (tests/*.sh, packaging/check_*.sh), in the manner of coreutils' tests/init.sh: how
# each check says that it failed or skipped, and names what it needs, and what gdb must see of a run. A skip exits
# 77, which CTest counts as a skip (SKIP_RETURN_CODE).

# The tools' output is read in English and sorted in byte order, whatever the caller's locale.
export LC_ALL=C

# How long one run of the program may take, anywhere it runs (natively, under an emulator, on a loaded machine), in
# seconds: a run takes a few milliseconds, so a program that blocks fails at once. tests/CMakeLists.txt reads this
# line for the harnesses and the test that every other test of the program waits for.
run_time_limit=20
# How long a run under a debugger or valgrind may take, which start slowly under emulators.
tool_time_limit=120

# scratch: sets work to a new directory for the check's own files, removed when the check ends. It is made in the
# working directory, the build tree where ctest runs the checks, not in TMPDIR, which may be mounted noexec and so
# not let a copy of the program run there.
scratch() {
    work=$(mktemp -d "$PWD/scratch.XXXXXX")
    # shellcheck disable=SC2064 # the directory is fixed now, where the trap is set
    trap "rm -rf $(printf %q "$work")" EXIT
}

# sh_quoted WORD: WORD quoted for any POSIX shell (gdb starts the program through one), whatever it holds.
sh_quoted() {
    printf "'%s'\n" "${1//\'/\'\\\'\'}"
}

# fail MESSAGE...: the check failed, saying why.
fail() {
    echo "FAILED: $*"
    exit 1
}

# skip MESSAGE...: the check cannot apply here, saying why; where it is required (TABLECOPY_AUDITS_REQUIRED, which
# the build's TABLECOPY_REQUIRE_AUDITS sets), that fails it.
skip() {
    [[ -z ${TABLECOPY_AUDITS_REQUIRED:-} ]] || fail "required here (TABLECOPY_REQUIRE_AUDITS), but: $*"
    echo "SKIPPED: $*"
    exit 77
}

# require TOOL PACKAGE: skips unless TOOL is on PATH, naming the Debian package that holds it.
require() {
    command -v "$1" >/dev/null || skip "$1 is not installed (apt-get install $2)"
}

# What a debugger stopped at exit looks at, from main's frame (gdb_at_exit, as gdb's -ex options), and the lines
# gdb prints of it after a whole run (gdb_at_exit_seen): the bit patterns of expected_values moved, and the cursor
# past them; and what it prints after a further call (gdb_after_further_call_seen, as the third and fourth prints):
# as many zeros, and the cursor where it was.
mapfile -t expected_bits < <(grep -E '^0x[0-9A-Fa-f]{8}$' "$(dirname "${BASH_SOURCE[0]}")/expected_values")
expected_cursor=$((${#expected_bits[@]} + 1))
gdb_at_exit=(-ex up -ex 'print/x work_values' -ex 'print next_index')
gdb_at_exit_seen="\$1 = {$(IFS=,; sed 's/,/, /g' <<<"${expected_bits[*],,}")}
\$2 = $expected_cursor"
gdb_after_further_call_seen="\$3 = {$(printf '0x0, %.0s' "${expected_bits[@]}" | sed 's/, $//')}
\$4 = $expected_cursor"
