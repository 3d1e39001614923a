# How users run the program, for the audits that trace its runs (sourced after init.sh): installed in a home of its
# own, started by name through PATH (so that argv[0] is "tablecopy"), in a login-like environment, with arguments
# drawn at random; and besides, as the tests' fixed run: by its path, in an empty environment.
#   user_home DIRECTORY PROGRAM     makes DIRECTORY a user's home with PROGRAM installed as .local/bin/tablecopy
#   login_environment HOME          the environment a login shell in HOME has, one NAME=VALUE a line (a path may
#                                   hold spaces)
#   random_arguments                a few arguments drawn from $seed (set here, and printed once; set
#                                   TABLECOPY_TEST_SEED to draw them again), as words of printable characters

user_home() {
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
