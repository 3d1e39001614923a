# The one reader of tests/facts/allowed_calls. It checks every line, and writes the list in the form its user asks for:
#   awk -v form=FORM -f allowed_calls.awk LIST [OUTPUT]     (OUTPUT: a file to write, else standard output)
#   rows   the constants and rows alone, every word checked, as the trace judge (start_up_calls.sh) reads them
#   paths  "CALL POSITION" for each argument a row reads as a path, which the eBPF observer must read as a string
#   flags  the flags the list declares, whose values each architecture has its own
#   c++    the rows as the harness's filter holds them (promise_filter.cpp), flags and constants by their names
# A word it does not know stops it with status 2, writing nothing but "LIST:LINE: WHY" on standard error.
BEGIN {
    if (form !~ /^(rows|paths|flags|c\+\+)$/) wrong(0, "no form " form " (rows, paths, flags or c++)")
    list = ARGV[1]
    output = ARGC > 2 ? ARGV[2] : "/dev/stdout"
    if ((getline line < list) <= 0) wrong(0, "cannot be read")
    do {
        read++
        if (line ~ /^[[:space:]]*(#|$)/) continue
        sub(/^[[:space:]]+/, "", line)
        words = split(line, word, /[[:space:]]+/)
        if (word[1] == "constant") {
            if (words != 3 || word[2] !~ /^[A-Z_][A-Z0-9_]*$/ || word[3] !~ /^-?(0x[0-9a-fA-F]+|[0-9]+)$/)
                wrong(read, "a constant is a name and a number")
            constant[word[2]] = word[3]
            constants[++constant_count] = word[2]
            continue
        }
        if (word[1] == "flags") {
            for (i = 2; i <= words; i++) {
                if (word[i] !~ /^[A-Z_][A-Z0-9_]*$/) wrong(read, "no flag's name: " word[i])
                if (!(word[i] in flag)) flags[++flag_count] = word[i]
                flag[word[i]]
            }
            continue
        }
        if (word[1] !~ /^[a-z0-9_]+(,[a-z0-9_]+)*$/) wrong(read, "no system calls: " word[1])
        if (word[2] != "all" && word[2] != "dynamic") wrong(read, "builds must be all or dynamic, not " word[2])
        rows++
        row[rows] = line
        for (i = 3; i <= words; i++) check_constraint(word[i])
    } while ((getline line < list) > 0)
    if (form == "c++") print_cpp()
    else if (form == "flags") for (i = 1; i <= flag_count; i++) print flags[i] > output
    else if (form == "paths") print_paths()
    else {
        for (i = 1; i <= constant_count; i++) print "constant", constants[i], constant[constants[i]] > output
        for (r = 1; r <= rows; r++) print row[r] > output
    }
    exit 0
}

function wrong(line_number, why) {
    printf "%s:%d: %s\n", list, line_number, why > "/dev/stderr"
    exit 2
}

# N=VALUE (a number, a constant, or a kind of argument) or N&FLAGS=SET, N an argument's position (0 to 5).
function check_constraint(text,    value, mask, set, names, n, i) {
    if (text !~ /^[0-5](=|&[A-Z0-9_|]+=[A-Z0-9_|]*$)/) wrong(read, "no constraint: " text)
    if (substr(text, 2, 1) == "=") {
        value = substr(text, 3)
        if (value !~ /^(path:(self|loader|empty)|fd:loader)$/ && value !~ /^-?(0x[0-9a-fA-F]+|[0-9]+)$/ &&
            !(value in constant)) wrong(read, "no constant or kind of argument: " value)
        return
    }
    mask = substr(text, 3); sub(/=.*/, "", mask)
    set = text; sub(/^[^=]*=/, "", set)
    n = split(mask "|" set, names, "|")
    for (i = 1; i <= n; i++)
        if (names[i] != "" && !(names[i] in flag)) wrong(read, "no flag the list declares: " names[i])
    n = split(set, names, "|")
    for (i = 1; i <= n; i++)
        if (names[i] != "" && index("|" mask "|", "|" names[i] "|") == 0) wrong(read, names[i] " is set but not judged")
}

function print_paths(    r, n, i, c, count, calls, constraint, seen, pair) {
    for (r = 1; r <= rows; r++) {
        n = split(row[r], constraint, /[[:space:]]+/)
        count = split(constraint[1], calls, ",")
        for (i = 3; i <= n; i++) {
            if (constraint[i] !~ /^[0-9]=path:/) continue
            for (c = 1; c <= count; c++) {
                pair = calls[c] " " substr(constraint[i], 1, 1)
                if (!(pair in seen)) print pair > output
                seen[pair]
            }
        }
    }
}

# Each row as a Row of promise_filter.cpp: its calls, whether it is the loader's alone, and its constraints, each
# made by that file's helpers (equals, flags_are, argument_is).
function print_cpp(    r, n, i, c, calls, constraint, text, position, value, mask, set, kinds) {
    kinds["path:self"] = "Kind::path_self"; kinds["path:loader"] = "Kind::path_loader"
    kinds["path:empty"] = "Kind::path_empty"; kinds["fd:loader"] = "Kind::fd_loader"
    print "// Made from " list " by allowed_calls.awk: the list's rows, which the filter holds each run to." > output
    print "const std::vector<Row>& listed_rows()" > output
    print "{" > output
    print "    static const std::vector<Row> rows{" > output
    for (r = 1; r <= rows; r++) {
        n = split(row[r], constraint, /[[:space:]]+/)
        c = split(constraint[1], calls, ",")
        text = "        {{"
        for (i = 1; i <= c; i++) text = text (i > 1 ? ", " : "") "\"" calls[i] "\""
        text = text "}, " (constraint[2] == "dynamic" ? "true" : "false") ", {"
        for (i = 3; i <= n; i++) {
            position = substr(constraint[i], 1, 1)
            text = text (i > 3 ? ", " : "")
            if (substr(constraint[i], 2, 1) == "&") {
                mask = substr(constraint[i], 3); sub(/=.*/, "", mask)
                set = constraint[i]; sub(/^[^=]*=/, "", set)
                gsub(/\|/, " | ", mask); gsub(/\|/, " | ", set)
                text = text "flags_are(" position ", " mask ", " (set == "" ? "0" : set) ")"
                continue
            }
            value = substr(constraint[i], 3)
            if (value in kinds) text = text "argument_is(" position ", " kinds[value] ")"
            else text = text "equals(" position ", " ((value in constant) ? constant[value] : value) "LL)"
        }
        print text "}}," > output
    }
    print "    };" > output
    print "    return rows;" > output
    print "}" > output
}
