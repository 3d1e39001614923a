# shellcheck shell=bash # sourced by the audits
# Judges traced system calls by tests/facts/allowed_calls, the list the harness's filter holds every run to. Sourced by
# the audits.
#   outside_start_up static|dynamic LOADER_FILES [RSEQ_NUMBER [FLAG_VALUES]] <CALLS
# prints each call of CALLS (one a line, as strace writes them with ", " made ",", as qemu's -strace writes them,
# or with every argument a number but its paths, as the eBPF observer writes them) that the list does not allow a
# static or dynamic program's start-up. LOADER_FILES: the libraries the program needs, one a line (the loader's
# cache and preload file are its own). qemu 7.2 knows no rseq and names it by its number on the target,
# RSEQ_NUMBER. FLAG_VALUES ("MAP_SHARED=1 ..."): what the list's flags are here, for arguments given as numbers.
# TABLECOPY_ALLOWED_CALLS names another list (the check that a wrong one fails).
outside_start_up() {
    local list=${TABLECOPY_ALLOWED_CALLS:-$(dirname "${BASH_SOURCE[0]}")/../facts/allowed_calls} rows
    # A word the list's reader does not know makes the list wrong, which is said as a call outside the start-up, so
    # that every judge fails on it, as the filter's build does.
    if ! rows=$(awk -v form=rows -f "$(dirname "${BASH_SOURCE[0]}")/../facts/allowed_calls.awk" "$list" 2>&1); then
        printf 'the list of allowed calls is wrong: %s\n' "$rows"
        cat >/dev/null
        return 0
    fi
    allowed_rows=$rows awk -v build="$1" -v loader_files="$2" -v rseq_number="${3:-}" -v flag_values="${4:-}" '
        # The list, as its reader wrote it: its constants, and for each row its calls, builds and constraints.
        BEGIN {
            count = split(ENVIRON["allowed_rows"], lines, "\n")
            for (line = 1; line <= count; line++) {
                words = split(lines[line], word, /[[:space:]]+/)
                if (word[1] == "constant") { constant[word[2]] = number(word[3]); continue }
                rows++
                calls_of[rows] = "," word[1] ","
                dynamic_only[rows] = word[2] == "dynamic"
                constraints[rows] = words - 2
                for (i = 3; i <= words; i++) constraint[rows, i - 2] = word[i]
            }
            count = split(flag_values, pairs, " ")
            for (i = 1; i <= count; i++) { split(pairs[i], pair, "="); flag_value[pair[1]] = pair[2] + 0 }
            files["/etc/ld.so.cache"]; files["/etc/ld.so.preload"]
            count = split(loader_files, loaded, "\n")
            for (i = 1; i <= count; i++) if (loaded[i] != "") {
                files[loaded[i]]
                directory = loaded[i]; sub(/[^\/]*$/, "", directory); directories[directory]
            }
        }
        function number(text) {
            if (text ~ /^-?0x[0-9a-fA-F]+$/) {
                negative = text ~ /^-/; sub(/^-?0x/, "", text)
                value = 0
                for (digit = 1; digit <= length(text); digit++)
                    value = value * 16 + index("0123456789abcdef", tolower(substr(text, digit, 1))) - 1
                return negative ? -value : value
            }
            return text + 0
        }
        function numeric(text) { return text ~ /^-?(0x[0-9a-fA-F]+|[0-9]+)$/ }
        # An argument as a 32-bit word: where an int was passed, the upper word is not the call'"'"'s to judge.
        function low_word(text) {
            if (text ~ /^0x[0-9a-fA-F]+$/ && length(text) > 10) text = "0x" substr(text, length(text) - 7)
            value = number(text)
            return value < 0 ? value + 4294967296 : value
        }
        function fits_word(text) { return text !~ /^0x/ || length(text) <= 10 }
        function equals(text, value) {
            if (!numeric(text)) return value == 0 && text == "NULL"
            return value < 0 ? low_word(text) == value + 4294967296 : fits_word(text) && number(text) == value
        }
        function bit_set(text, flag) { return int(low_word(text) / flag_value[flag]) % 2 == 1 }
        # The arguments of a call, split at its own commas: not those within a string, a structure or an array.
        function arguments_of(text, argument,    depth, quoted, escaped, i, c, n, current) {
            sub(/^[^(]*\(/, "", text)
            n = 0; current = ""; depth = 0; quoted = 0; escaped = 0
            for (i = 1; i <= length(text); i++) {
                c = substr(text, i, 1)
                if (quoted) {
                    if (escaped) escaped = 0
                    else if (c == "\\") escaped = 1
                    else if (c == "\"") quoted = 0
                } else if (c == "\"") quoted = 1
                else if (c == "(" || c == "[" || c == "{") depth++
                else if (c == "]" || c == "}") depth--
                else if (c == ")") { if (depth == 0) break; depth-- }
                else if (c == "," && depth == 0) { argument[n++] = current; current = ""; continue }
                current = current c
            }
            argument[n++] = current
            return n
        }
        function path(text) {
            if (text !~ /^".*"$/) return "\001" # not a string as read: holds no path constraint
            return substr(text, 2, length(text) - 2)
        }
        function plain(p) { return p !~ /\/\.\.?(\/|$)/ && p !~ /\/\// }
        function holds(text, rule,    position, name, value, mask_text, set_text, flag, flags, tokens, set, i, n, p) {
            position = rule; sub(/[^0-9].*/, "", position)
            text = (position in argument) ? argument[position] : ""
            rule = substr(rule, length(position) + 1)
            if (rule ~ /^&/) {
                mask_text = substr(rule, 2); sub(/=.*/, "", mask_text)
                set_text = rule; sub(/^[^=]*=/, "", set_text)
                delete tokens; delete set
                if (numeric(text)) {
                    n = split(mask_text, flags, "|")
                    for (i = 1; i <= n; i++) {
                        if (!(flags[i] in flag_value)) return number(text) == 0 && set_text == ""
                        if (bit_set(text, flags[i])) tokens[flags[i]]
                    }
                } else {
                    n = split(text, flags, "|"); for (i = 1; i <= n; i++) tokens[flags[i]]
                }
                n = split(set_text, flags, "|"); for (i = 1; i <= n; i++) set[flags[i]]
                n = split(mask_text, flags, "|")
                for (i = 1; i <= n; i++) if ((flags[i] in tokens) != (flags[i] in set)) return 0
                return 1
            }
            value = substr(rule, 2)
            if (value == "path:self") return path(text) == "/proc/self/exe"
            if (value == "path:empty") return text == "\"\""
            if (value == "path:loader") {
                p = path(text)
                if (p in files) return 1
                if (!plain(p)) return 0
                for (directory in directories) if (index(p, directory) == 1 || p "/" == directory) return 1
                return 0
            }
            if (value == "fd:loader") return numeric(text) && fits_word(text) && low_word(text) >= 3 &&
                low_word(text) < 2147483648
            if (value in constant) return text == value || equals(text, constant[value])
            return equals(text, number(value))
        }
        {
            if (rseq_number != "" && $0 == "Unknown syscall " rseq_number) next
            name = $0; sub(/\(.*/, "", name)
            delete argument
            arguments_of($0, argument)
            for (row = 1; row <= rows; row++) {
                if (index(calls_of[row], "," name ",") == 0 || (dynamic_only[row] && build != "dynamic")) continue
                allowed = 1
                for (i = 1; i <= constraints[row] && allowed; i++) allowed = holds("", constraint[row, i])
                if (allowed) next
            }
            print
        }'
}

# start_up_faults CONDITION static|dynamic LIBRARIES [RSEQ_NUMBER [FLAG_VALUES]] <CALLS: what an audit fails a run
# on, its calls but the last (its end) judged as outside_start_up judges them: the first call outside the start-up's,
# or, for a dynamic program, a loader that opened other files than its cache and the LIBRARIES ldd lists. Nothing
# when both hold.
start_up_faults() {
    local condition=$1 libraries=$3 calls unexpected needed opened
    shift
    calls=$(cat)
    unexpected=$(sed '$d' <<<"$calls" | outside_start_up "$@")
    if [[ -n $unexpected ]]; then
        printf '%s\n' "$condition: calls outside what the C library start-up makes (tests/facts/allowed_calls):" \
            "$unexpected"
    elif [[ -n $libraries ]]; then
        needed=$( (echo /etc/ld.so.cache; echo "$libraries") | sort -u)
        opened=$(opened_files <<<"$calls")
        [[ $opened == "$needed" ]] || printf '%s\n' "$condition: the loader opened:" "$opened" \
            "and not just its cache and the libraries ldd lists:" "$needed"
    fi
}

# strace_string TEXT: TEXT as strace writes a string between its quotes: printable ASCII as it is but " and \
# escaped, the usual escapes for tab, newline, vertical tab, form feed and carriage return, and every other byte in
# octal, as few digits as can be read back unless an octal digit follows. A path with a space or a non-ASCII letter
# is found in a trace so.
strace_string() {
    local bytes byte next index quoted=""
    read -r -a bytes < <(printf %s "$1" | od -An -v -tu1 | tr '\n' ' ')
    for index in "${!bytes[@]}"; do
        byte=${bytes[index]} next=${bytes[index + 1]:-0}
        # shellcheck disable=SC1003 # '\\' is a backslash, then another: as strace writes one
        case $byte in
        34) quoted+='\"' ;;
        92) quoted+='\\' ;;
        9) quoted+='\t' ;;
        10) quoted+='\n' ;;
        11) quoted+='\v' ;;
        12) quoted+='\f' ;;
        13) quoted+='\r' ;;
        *)
            if ((byte >= 32 && byte < 127)); then
                quoted+=${1:index:1}
            elif ((next >= 48 && next <= 55)); then
                printf -v quoted '%s\\%03o' "$quoted" "$byte"
            else
                printf -v quoted '%s\\%o' "$quoted" "$byte"
            fi
            ;;
        esac
    done
    printf '%s\n' "$quoted"
}

# opened_files <CALLS: the files CALLS open (open, openat), one a line, sorted, each once; as strace and the eBPF
# observer write the calls alike.
opened_files() {
    sed -nE 's/^(openat|open)\([^"]*"([^"]*)".*/\2/p' | sort -u
}

# interpreter PROGRAM: the loader PROGRAM names, or nothing for a static program.
interpreter() {
    readelf -lW "$1" 2>/dev/null | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p'
}

# linking PROGRAM: "dynamic" when it names a loader, else "static".
linking() {
    if [[ -n $(interpreter "$1") ]]; then echo dynamic; else echo static; fi
}

# libraries_of PROGRAM: the libraries a dynamic program needs, one a line, as ldd lists them in an empty environment.
libraries_of() {
    [[ $(linking "$1") == dynamic ]] || return 0
    env -i "$(command -v ldd)" "$1" | sed -n 's/.* => \(\/[^ ]*\) (0x.*/\1/p'
}
