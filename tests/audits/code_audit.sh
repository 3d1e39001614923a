#!/usr/bin/env bash
# Proves from the program's own code that it can do nothing but end through the C library's exit:
#   - the objects of its own sources name nothing outside them but exit (and what the toolchain itself adds: the
#     addressing symbols the linker defines, the stack protector's guard, a start-up hook, a sanitizer's runtime);
#   - no system-call instruction of its processor appears in their code, nor in the program's own functions as
#     linked into PROGRAM, which name no function but each other and exit;
#   - a dynamic PROGRAM imports exactly what its C library's start-up needs, and exit.
# PROGRAM must have its symbols: a stripped one fails, saying so, unless TABLECOPY_CODE_AUDIT_MAY_SKIP is set
# (then it skips).
# BUILD is the tablecopy-build file of the build that made the objects, which names its processor, its C library
# and the binutils that read its code.
#   code_audit.sh BUILD PROGRAM OBJECT|DIRECTORY...
#   code_audit.sh --knows PROCESSOR     whether the audit knows PROCESSOR's instructions (target_records asks)
set -euo pipefail
source "$(dirname "$0")/init.sh"
if [[ ${1:-} == --knows ]]; then
    processor=$2
else
    build=$1 program=$2
    shift 2
    build_facts "$build" processor c_library nm objdump
    processor=${build_fact[processor]} c_library=${build_fact[c_library]} nm=${build_fact[nm]}
    objdump=${build_fact[objdump]}
    for tool in "$nm" "$objdump"; do
        [[ -x $tool ]] || command -v "$tool" >/dev/null || fail "$tool, the target's binutils, is not installed"
    done
fi

# By the processor's name, as objdump writes them: the instructions that enter the kernel (or, on a board, the
# debugger's semihosting), and the calls and jumps whose target is a register or memory, not written in the
# instruction (a return is none of them). A WebAssembly module has no system-call instruction: it asks its host
# through its imports (wasi_imports).
case $processor in
x86_64 | AMD64 | amd64 | i?86)
    system_call='^(syscall|sysenter|int[[:space:]])'
    [[ $processor != i?86 ]] || system_call+='|^call \*%gs:0x10\b' # through the vDSO
    indirect='^((notrack|bnd) )?(call|jmp|ljmp|lcall)[a-z]* +\*'
    ;;
aarch64 | arm64) system_call='^(svc|hvc|smc)\b' indirect='^(br|blr)[a-z]*( |$)' ;;
arm* | cortex-*)
    system_call='^(svc|swi|bkpt)\b'
    indirect='^(blx|bx)[a-z]*(\.[nw])? +(r[0-9]|r1[0-2]|ip|sb|sl|fp)\b|^(mov|ldr|add|sub)[a-z]*(\.[nw])? +pc, *(r[0-9]|r1[0-2]|ip|\[)'
    ;;
riscv*) system_call='^ecall\b' indirect='^(c\.)?(jalr|jr)( |$)' ;;
ppc* | powerpc*) system_call='^(sc|scv)\b' indirect='^b[a-z]*ctr[a-z]*( |$)' ;;
s390*)
    system_call='^svc\b'
    indirect='^(basr|balr|bas|bal)( |$)|^b[a-z]*r +([0-9]+,)?%r([0-9]|1[0-35])$'
    ;;
mips*) system_call='^syscall\b' indirect='^(jalr|jalrc|jialc|jic|jr|jrc)(\.hb)?( |$)' ;;
sparc*) system_call='^t(a|n|ne|e|g|le|ge|l|gu|leu|cc|cs|pos|neg|vc|vs|nz|z|geu|lu)\b' indirect='^(jmpl?|call) +%' ;;
m68k) system_call='^trap' indirect='^(jsr|jmp) +%' ;;
wasm*) system_call='' indirect='' ;;
*) fail "no system-call instruction is known here for the processor $processor (tests/audits/code_audit.sh)" ;;
esac
[[ ${1:-} != --knows ]] || exit 0
# What MIPS returns and calls through the global offset table look like (mips_got_call reads the latter).
mips_return='^jrc? +ra$'
mips_t9_call='^(jalr|jalrc|jr|jrc|jic|jialc)(\.hb)? +(t9|t9,0)$'


# The calls and branches of every processor here, by their mnemonics' beginnings: what names its target. LLVM's
# objdump, which a clang build may name, writes x86's with a size (callq) and their targets with 0x.
branch='^(call[a-z]*|jmp|j[a-z]*|b[a-z.]*|jal[a-z]*|tail|brasl|jg|jsr|jbsr|bsr|bra)( |$)'
# Helpers a compiler adds to a function for position-independent code.
toolchain_helpers='__x86\.get_pc_thunk\..*|__sparc_get_pc_thunk\..*'
# What a toolchain adds to the objects of any program, beside the calls its code makes.
toolchain_symbols='_GLOBAL_OFFSET_TABLE_|_gp_disp|__gnu_local_gp|\.TOC\.|__stack_pointer|__stack_chk_(guard|fail|fail_local)'
toolchain_symbols+='|__main|__asan_.*|__ubsan_.*'
# What a dynamic program's C runtime imports for its start-up and end, by C library: the program's own code may
# add exit alone.
declare -A start_up_imports=(
    [glibc]='__libc_start_main __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable'
)
start_up_imports[glibc]+=' abort __stack_chk_guard __stack_chk_fail'

# symbols_of FILE... [NM_OPTION...]: their symbols, with the code entries of 64-bit PowerPC's function descriptors,
# which GNU nm makes up (.name) where asked.
nm_options=()
! "$nm" --help 2>&1 | grep -q -- --synthetic || nm_options=(--synthetic)
# Given several files, nm heads each one's symbols with its path and a colon, which no symbol line ends with: a path
# with spaces in it would otherwise read as a symbol.
symbols_of() {
    "$nm" "${nm_options[@]}" "$@" | awk '!/:$/'
}

# instructions FILE [ADDRESS]: FILE's code (or just that of the function at ADDRESS), one instruction a line. A
# function is found by its address, not its name: names that share an address (a constructor's C1 and C2, _exit
# and _Exit) head one block under one of them. The labels inside a function that MIPS keeps do not end it.
scratch "$PWD"
disassembled=$work/disassembled
instructions() {
    addressed_instructions "$@" | cut -d ' ' -f 2-
}
# addressed_instructions FILE [ADDRESS]: the same, each after its address (hex, without leading zeros) and a space.
addressed_instructions() {
    # The program is disassembled once, and read for each function.
    if [[ $1 == "$program" ]]; then
        [[ -s $disassembled ]] || "$objdump" -d --no-show-raw-insn "$program" >"$disassembled"
        cat "$disassembled"
    else
        "$objdump" -d --no-show-raw-insn "$1"
    fi |
        awk -v address="${2:-}" 'function bare(text) { sub(/^0+/, "", text); return text == "" ? "0" : text }
            /^[0-9a-f]+ <(\.L|\$).*>:$/ { next }
            /^[0-9a-f]+ <.*>:$/ { inside = address == "" || bare($1) == bare(address); next }
            inside && match($0, /^ *[0-9a-f]+:[[:space:]]+/) {
                at = substr($0, 1, RLENGTH); gsub(/[ \t:]/, "", at)
                text = substr($0, RLENGTH + 1); gsub(/[[:space:]]+/, " ", text)
                print bare(at), text
            }'
}
# system_calls FILE [ADDRESS]: the system-call instructions in FILE's code (or the function's at ADDRESS).
system_calls() {
    [[ -n $system_call ]] || return 0
    instructions "$@" | grep -E "$system_call" || true
}

# The objects of the program's own sources, given or found in the directories given.
objects=()
for path in "$@"; do
    if [[ -d $path ]]; then
        mapfile -t -O "${#objects[@]}" objects < <(find "$path" -type f \( -name '*.o' -o -name '*.obj' \) | sort)
    else
        objects+=("$path")
    fi
done
[[ ${#objects[@]} -gt 0 ]] || fail "no object files in: ${*:-(none given)}"

symbols=$(symbols_of "$program" 2>/dev/null || true)
if [[ -z $symbols && -n $system_call ]]; then
    why="$program has no symbol table (stripped?): the program's own functions cannot be found in it"
    [[ -z ${TABLECOPY_CODE_AUDIT_MAY_SKIP:-} ]] || skip "$why"
    fail "$why (set TABLECOPY_CODE_AUDIT_MAY_SKIP to let this audit skip such a program)"
fi

# address_of FUNCTION: where the program defines FUNCTION, or nothing.
address_of() {
    awk -v name="$1" '$2 ~ /^[TtWw]$/ && $3 == name { print $1; exit }' <<<"$symbols"
}

defined=$(symbols_of --defined-only "${objects[@]}" | awk 'NF == 3 { print $3 }' | sort -u)
undefined=$(symbols_of --undefined-only "${objects[@]}" | awk 'NF >= 2 { print $NF }' | sort -u)
outside=$(comm -23 <(echo "$undefined") <(echo "$defined") | grep -vxE "exit|$toolchain_symbols" || true)
[[ -z $outside ]] || fail "the program's own code names, beside exit:"$'\n'"$outside"
echo "the ${#objects[@]} objects of the program's own sources name nothing outside them but exit"
for object in "${objects[@]}"; do
    found=$(system_calls "$object")
    [[ -z $found ]] || fail "$object holds system-call instructions:"$'\n'"$found"
done
# Their functions, less the names of sections (which a Windows object lists among its symbols).
mapfile -t own_functions < <(symbols_of --defined-only "${objects[@]}" |
    awk '$2 ~ /^[TtWw]$/ && $3 !~ /^(\.(text|data|bss|rdata|xdata|pdata|L)|\$)/ { print $3 }' | sort -u)
# mips_got_word OFFSET: the word MIPS's global offset table holds at _gp + OFFSET in the program (hex, bare), which a
# call through t9 loaded from there goes to: the table is read from the program's own bytes.
mips_got_word() {
    local gp slot size=4 little=0
    gp=$(awk '$3 == "_gp" { print $1; exit }' <<<"$symbols")
    [[ -n $gp ]] || fail "$program names no _gp: its calls through the global offset table cannot be read"
    slot=$((16#$gp + $1))
    [[ $(readelf -h "$program") != *"Class:"*ELF64* ]] || size=8
    [[ $(readelf -h "$program") != *"little endian"* ]] || little=1
    [[ -s $work/got ]] || "$objdump" -s -j .got "$program" | awk '
        function hex(t,    v, i) { v = 0; for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1; return v }
        /^ [0-9a-f]+ / { a = hex($1); for (f = 2; f <= 5 && $f ~ /^[0-9a-f]+$/ && length($f) <= 8; f++)
            for (i = 1; i < length($f); i += 2) printf "%.0f %s\n", a++, substr($f, i, 2) }' >"$work/got"
    awk -v slot="$slot" -v size="$size" -v little="$little" '$1 >= slot && $1 < slot + size { b[$1 - slot] = $2 }
        END { for (i = 0; i < size; i++) w = w b[little ? size - 1 - i : i]; sub(/^0+/, "", w); print w }' "$work/got"
}

# mips_got_name OFFSET: the symbol a dynamic MIPS program's global offset table names at gp + OFFSET, if any.
mips_got_name() {
    readelf -A "$program" | awk -v access="$1(gp)" '$2 == access && NF >= 7 { print $NF; exit }'
}

# Where every instruction of the program's code starts: where a call or jump may land.
instruction_starts=$(addressed_instructions "$program" | cut -d ' ' -f 1 | sort -u)

if [[ -n $system_call ]]; then
    [[ ${#own_functions[@]} -gt 0 ]] || fail "none of the program's own functions is named in $program"
    # What a call may reach, by address: the program's own functions and exit.
    allowed_addresses=$(for name in "${own_functions[@]}" exit .exit; do address_of "$name"; done | sed 's/^0*//' |
        sort -u)
    linked=() table_calls=0
    for function in "${own_functions[@]}"; do
        # A function the linker left out cannot run.
        address=$(address_of "$function")
        [[ -n $address ]] || continue
        linked+=("$function")
        [[ -n $(instructions "$program" "$address") ]] || fail "$program holds no code of $function"
        found=$(system_calls "$program" "$address")
        [[ -z $found ]] || fail "$function, as linked in $program, holds system-call instructions:"$'\n'"$found"
        # Only code that can be read: every call and jump names its target, which is an instruction's start (a
        # target inside one would run bytes the disassembly never shows), and none goes through a register or
        # memory, but MIPS's calls through t9, loaded from the global offset table, which is read to see where.
        code=$(addressed_instructions "$program" "$address")
        targets=$(cut -d ' ' -f 2- <<<"$code" | grep -E "$branch" | sed -nE 's/.*[ ,](0x)?([0-9a-f]+) <[^<>]*>$/\2/p' |
            sed -E 's/^0+([0-9a-f])/\1/' | sort -u || true)
        inside=$(comm -23 <(echo "$targets") <(echo "$instruction_starts") | grep . || true)
        [[ -z $inside ]] || fail "$function, as linked in $program, branches to what is no instruction's start:" \
            "${inside//$'\n'/ }"
        if [[ -n $indirect ]]; then
            through=$(cut -d ' ' -f 2- <<<"$code" | grep -E "$indirect" | grep -vE "$mips_return" || true)
            if [[ $processor == mips* ]]; then
                # Each call through t9: the offset from gp its last load of t9 read, or "-" where t9 came otherwise.
                while read -r offset; do
                    [[ $offset != - ]] || fail "$function, as linked in $program, calls or jumps through a register" \
                        "or memory: t9, loaded otherwise than from the global offset table"
                    word=$(mips_got_word "$offset")
                    # A dynamic program's entry for a function of another file holds its lazy stub until the
                    # loader puts the function there: the table's global entries name it (readelf -A).
                    grep -qx "$word" <<<"$allowed_addresses" || [[ $(mips_got_name "$offset") == exit ]] ||
                        fail "$function, as linked in $program, calls through the global offset table to $word," \
                            "neither its own nor exit"
                    table_calls=$((table_calls + 1))
                done < <(cut -d ' ' -f 2- <<<"$code" | awk -v call="$mips_t9_call" '
                    $0 ~ call { print offset; next }
                    /^[a-z0-9.]+ t9,/ { offset = "-"; if (match($0, /^l[wd] t9,-?[0-9]+\(gp\)$/)) {
                        offset = $0; sub(/^l[wd] t9,/, "", offset); sub(/\(gp\)$/, "", offset) } }')
                through=$(grep -vE "$mips_t9_call" <<<"$through" || true)
            fi
            [[ -z $through ]] || fail "$function, as linked in $program, calls or jumps through a register or" \
                "memory:"$'\n'"$through"
        fi
        # What it calls or jumps to directly, as objdump names the target: its own functions, exit (or its PLT
        # entry), and what the toolchain adds; a target that is no function is a label of its own.
        # A call stub the linker made is named for what it calls: exit@plt, or 64-bit PowerPC's
        # 00000049.plt_call.exit@@GLIBC_2.17.
        named=$(instructions "$program" "$address" | grep -E "$branch" | grep -oE '<[^<>+]+(\+0x[0-9a-f]+)?>' |
            sed -E 's/^<//; s/(\+0x[0-9a-f]+)?>$//; s/@plt$//; s/^[0-9a-f]+\.plt_call\.//; s/@@?[A-Za-z0-9_.]+$//' |
            sort -u || true)
        for name in $named; do
            [[ " ${own_functions[*]} exit .exit " != *" $name "* && $name != \$* && $name != .L* ]] || continue
            [[ ! $name =~ ^($toolchain_symbols|$toolchain_helpers)$ ]] || continue
            awk -v name="$name" '$2 ~ /^[TtWw]$/ && $3 == name { found = 1 } END { exit !found }' <<<"$symbols" ||
                continue
            fail "$function, as linked in $program, calls $name, neither its own nor exit"
        done
    done
    [[ " ${linked[*]} " =~ \ \.?_Z12main_programv\  ]] || fail "$program holds no main_program"
    echo "no system-call instruction in the program's own functions as linked, and every call and jump in them" \
        "names its target, an instruction's start$([[ $table_calls -eq 0 ]] ||
            echo " (or goes through the global offset table to one of them or exit: $table_calls, each read)"):" \
        "${linked[*]}"
    # The control: the same check finds the instruction in the C library's own way out, where it is linked in
    # (a static program): its _exit, the helper that makes its calls, or the board's semihosting call.
    present=() control=""
    for candidate in {,.}{_exit,__exit,_Exit,__libc_do_syscall,sys_semihost}; do
        address=$(address_of "$candidate")
        [[ -n $address ]] || continue
        present+=("$candidate")
        if [[ -n $(system_calls "$program" "$address") ]]; then
            control=$candidate
            break
        fi
    done
    if [[ -n $control ]]; then
        echo "and the same check finds one in the C library's $control, linked in beside them"
    elif [[ ${#present[@]} -gt 0 ]]; then
        fail "the check finds no system-call instruction in the C library's ${present[*]} either: it cannot see"
    fi
fi

# No function's address is taken as data: no relocation outside code names exit or one of the program's own
# functions, and none in WebAssembly's code puts one in its table. The unwinding tables, debug information, MIPS's
# procedure descriptors and 64-bit PowerPC's function descriptors, which the toolchain makes for every function, are
# the exceptions.
taken=$("$objdump" -r "${objects[@]}" | awk -v names="exit ${own_functions[*]}" '
    BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) named[list[i]] }
    /^RELOCATION RECORDS FOR \[/ { section = $4; gsub(/^\[|\]:$/, "", section); next }
    NF >= 3 && $1 ~ /^[0-9a-fA-F]+$/ {
        symbol = $3; sub(/[+-]0x[0-9a-fA-F]+$/, "", symbol); sub(/@.*/, "", symbol)
        if (!(symbol in named)) next
        if (section ~ /^(\.(text|init|fini)|CODE$)/) { if ($2 ~ /TABLE_INDEX/) print section ": " $2 " " symbol; next }
        if (section ~ /^\.(eh_frame|debug|ARM\.ex|gcc_except_table|note|pdata|xdata|opd|pdr)/) next
        print section ": " $2 " " symbol
    }' | sort -u)
[[ -z $taken ]] || fail "the program's own code takes a function's address as data:"$'\n'"$taken"
echo "the objects of its sources take no function's address as data"

dynamic_imports=$("$nm" -D --undefined-only "$program" 2>/dev/null | awk '{ print $NF }' | sed 's/@.*//' | sort -u ||
    true)
if [[ -n $dynamic_imports ]]; then
    [[ -n ${start_up_imports[$c_library]:-} ]] || fail "no start-up imports are known here for $c_library"
    allowed=$(tr ' ' '\n' <<<"exit ${start_up_imports[$c_library]}" | sort -u)
    extra=$(comm -23 <(echo "$dynamic_imports") <(echo "$allowed") | grep -vxE "$toolchain_symbols" || true)
    [[ -z $extra ]] || fail "$program imports, beyond exit and $c_library's start-up:"$'\n'"$extra"
    grep -qx exit <<<"$dynamic_imports" || fail "$program does not import exit"
    echo "$program imports exit and what $c_library's start-up needs: ${dynamic_imports//$'\n'/ }"
elif [[ -z $system_call ]]; then
    echo "a module asks its host for everything through its imports, which wasi_imports holds to the exit alone"
fi
