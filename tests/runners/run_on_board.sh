#!/usr/bin/env bash
# Runs a program built for a bare Arm board on QEMU's emulated MACHINE (its record's BOARD, mps2-an385 say), with
# its arguments as the semihosting command line, and ends with the program's exit status.
#   run_on_board.sh MACHINE PROGRAM [ARGUMENT...]
#   run_on_board.sh MACHINE --debugger PROGRAM [ARGUMENT...]
#       the board starts halted, and QEMU's debugger stub talks on standard input and output, for gdb's
#       "target remote | run_on_board.sh MACHINE --debugger PROGRAM"
set -euo pipefail
# The semihosting console (the program's standard output and error) is written, appended, to this script's
# standard output, or dropped when that is closed; QEMU reads nothing from standard input. With a debugger, standard
# input and output are the debugger's, and the console goes to the file TABLECOPY_BOARD_CONSOLE names, or is dropped.
machine=$1
shift
options=(-chardev "null,id=console")
if [[ -e /dev/fd/1 ]]; then
    options=(-chardev "file,id=console,path=/dev/fd/1,append=on")
fi
if [[ ${1:-} == --debugger ]]; then
    options=(-chardev "null,id=console" -S -gdb stdio)
    [[ -z ${TABLECOPY_BOARD_CONSOLE:-} ]] ||
        options=(-chardev "file,id=console,path=${TABLECOPY_BOARD_CONSOLE//,/,,},append=on" -S -gdb stdio)
    shift
fi
program=$1
# QEMU's option syntax: arguments are separated by commas, so a comma within one is written twice.
semihosting=enable=on,target=native,chardev=console
for argument in "$@"; do
    semihosting+=",arg=${argument//,/,,}"
done
exec qemu-system-arm -M "$machine" -nographic -monitor none -serial none "${options[@]}" \
    -semihosting-config "$semihosting" -kernel "$program"
