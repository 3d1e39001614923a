# Sourced by the shell checks (tests/*.sh, packaging/check_*.sh), in the manner of coreutils' tests/init.sh: how
# each check says that it failed or skipped, and names what it needs. A skip exits 77, which CTest counts as a
# skip (SKIP_RETURN_CODE).

# The tools' output is read in English and sorted in byte order, whatever the caller's locale.
export LC_ALL=C

# fail MESSAGE...: the check failed, saying why.
fail() {
    echo "FAILED: $*"
    exit 1
}

# skip MESSAGE...: the check cannot apply here, saying why.
skip() {
    echo "SKIPPED: $*"
    exit 77
}

# require TOOL PACKAGE: skips unless TOOL is on PATH, naming the Debian package that holds it.
require() {
    command -v "$1" >/dev/null || skip "$1 is not installed (apt-get install $2)"
}

