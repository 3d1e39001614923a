# Fails unless no source file given holds inline assembly (asm, __asm or __asm__ in front of a parenthesis or a
# qualifier), naming each file and line that does: the code audit reads what the compiler made of the sources, and
# assembly would be code no compiler checked.
#   cmake -DSOURCES=FILE;FILE... -P tests/audits/no_inline_assembly.cmake
cmake_minimum_required(VERSION 3.25)
set(found "")
foreach(source IN LISTS SOURCES)
    file(STRINGS ${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "(^|[^A-Za-z0-9_])(asm|__asm|__asm__)[ \t]*(volatile|__volatile__|goto|inline)*[ \t]*[(]")
            list(APPEND found "${source}:${number}: ${line}")
        endif()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "FAILED: inline assembly in the sources:\n  ${found}")
endif()
list(LENGTH SOURCES count)
message(STATUS "no inline assembly in the ${count} sources")
