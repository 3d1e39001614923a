# shellcheck shell=bash disable=SC2034 # the scripts that source it read what its functions set
# How users run the program, for the audits that trace its runs (sourced after init.sh): installed in a home of its
# own, in a login-like environment, with arguments drawn at random, started each way of tests/facts/user_starts.cmake;
# and besides, as the tests' fixed run: by its path, in an empty environment.
#   user_starts                     the ways, one "NAME NAMED_BY THROUGH" an element (tests/facts/user_starts.cmake)
#   traced_runs                     the runs an audit traces: the fixed run, "by_path path direct", then each way
#   user_home DIRECTORY PROGRAM     makes DIRECTORY a user's home with PROGRAM installed as .local/bin/tablecopy
#   login_environment HOME          the environment a login shell in HOME has, one NAME=VALUE a line (a path may
#                                   hold spaces)
#   user_start HOME PROGRAM NAMED_BY THROUGH [ARGUMENT...]
#                                   how the way starts PROGRAM, installed (its absolute path), for a user whose home
#                                   is HOME: sets start_directory, where it starts; start_command, its words there;
#                                   and start_target, the path the program's execve names
#   random_arguments                a few arguments drawn from $seed (set here, and printed once; set
#                                   TABLECOPY_TEST_SEED to draw them again), as words of printable characters

mapfile -t user_starts < <(cmake -P "$(dirname "${BASH_SOURCE[0]}")/../facts/user_starts.cmake")
[[ ${#user_starts[@]} -gt 0 ]] || fail "tests/facts/user_starts.cmake gives no way to start the program"
traced_runs=("by_path path direct" "${user_starts[@]}")

user_start() {
    local home=$1 program=$2 named_by=$3 through=$4 named
    shift 4
    start_directory=$home start_target=$program
    case $named_by in
    name) named=tablecopy ;;
    absolute) named=$program ;;
    relative) start_directory=$(dirname "$program") named=./tablecopy start_target=$named ;;
    parent)
        start_directory=$(dirname "$(dirname "$program")")
        named=$(basename "$(dirname "$program")")/tablecopy start_target=$named
        ;;
    *) fail "no way to name the program: $named_by" ;;
    esac
    case $through in
    direct) start_command=("$named" "$@") ;;
    sh) start_command=(/bin/sh -c "$(sh_quoted "$named") $*") ;;
    bash) start_command=(/bin/bash -c "$(sh_quoted "$named") $*") ;;
    login-bash) start_command=(/bin/bash -l -c "$(sh_quoted "$named") $*") ;;
    *) fail "no way to start the program: $through" ;;
    esac
}

user_home() {
    # As useradd -m makes a home: /etc/skel's files, whose .profile puts ~/.local/bin on a login shell's PATH (one
    # line of its own does where the system has none).
    mkdir -p "$1"
    [[ ! -d /etc/skel ]] || cp -R /etc/skel/. "$1/"
    [[ -f $1/.profile ]] || echo 'PATH="$HOME/.local/bin:$PATH"' >"$1/.profile"
    mkdir -p "$1/.local/bin"
    cp "$2" "$1/.local/bin/tablecopy"
    chmod 755 "$1/.local/bin/tablecopy"
}

login_environment() {
    local user
    user=$(id -un 2>/dev/null || echo user)
    printf '%s\n' "HOME=$1" "PATH=$1/.local/bin:/usr/local/bin:/usr/bin:/bin" "TERM=xterm-256color" "LANG=C.UTF-8" \
        "USER=$user" "LOGNAME=$user" "SHELL=/bin/bash" "PWD=$1"
}

seed=${TABLECOPY_TEST_SEED:-$((RANDOM * 32768 + RANDOM))}
echo "(random arguments from seed $seed: TABLECOPY_TEST_SEED=$seed draws them again)"
draws=0
random_arguments() {
    draws=$((draws + 1))
    awk -v seed="$((seed + draws))" 'BEGIN {
        srand(seed)
        count = int(rand() * 6) + 1
        for (i = 0; i < count; i++) {
            length_ = int(rand() * 12) + 1
            word = ""
            for (j = 0; j < length_; j++) word = word sprintf("%c", 33 + int(rand() * 94))
            gsub(/[^A-Za-z0-9._=+-]/, "-", word) # nothing a shell would read as its own
            printf "%s ", word
        }
    }'
}
