# The audits: the program's own code read with the target's binutils, and the real program run under outside tools
# (strace, valgrind, gdb, bpftrace, the faults of a sandbox), each held to the facts.

# After the tests, ctest says why each skipped test skipped, as the test said it. ctest runs the command from the top
# of the build tree and splits it into words itself: named from there, no space or quote of the clone's path can
# split it.
if(PROJECT_IS_TOP_LEVEL)
    configure_file(audits/skip_reasons.sh ${CMAKE_BINARY_DIR}/skip_reasons.sh COPYONLY)
    file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake "set(CTEST_CUSTOM_POST_TEST ./skip_reasons.sh)\n")
endif()

# A check skips for a tool it needs that is not installed, naming its package (harness/needs.sh).
tablecopy_add_check(needs_names_the_missing_package
    COMMAND bash -c "env -u TABLECOPY_AUDITS_REQUIRED \"$0\" no-such-tool:no-such-package -- true | sed 's/^/said: /'
        echo \"status \${PIPESTATUS[0]}\"" ${CMAKE_CURRENT_SOURCE_DIR}/harness/needs.sh
    PASS_REGULAR_EXPRESSION
        "^said: SKIPPED: no-such-tool is not installed \\(apt-get install no-such-package\\)\nstatus 77\n$")

# add_debugger_audit(NAME PROGRAM BUILT [LAUNCHER...]): gdb on PROGRAM, which has debug information and, unless
# BUILT is -, the same code as BUILT; through LAUNCHER when that is how it runs (the board's).
set(audit ${CMAKE_CURRENT_SOURCE_DIR}/audits/audit.sh)
function(add_debugger_audit name program built)
    set(debugger gdb)
    if(ARGN)
        set(debugger gdb-multiarch) # for the board's processor
    endif()
    tablecopy_add_check(${name} NEEDS ${debugger}:${debugger} COMMAND ${audit} gdb ${program} ${built} ${ARGN})
endfunction()
if(TARGET tablecopy_with_debug_info)
    add_debugger_audit(debugger_audit $<TARGET_FILE:tablecopy_with_debug_info> $<TARGET_FILE:tablecopy> ${launcher})
endif()
if(TARGET tablecopy_unoptimized)
    add_debugger_audit(debugger_audit_unoptimized $<TARGET_FILE:tablecopy_unoptimized> - ${launcher})
endif()

# ---- The program's own code ----------------------------------------------------------------------------------
# What the program can do, proven from its code with the target's nm and objdump: the objects of its sources name
# nothing outside them but exit, hold no system-call instruction, nor do its functions as linked, and a dynamic
# program imports only its C library's start-up and exit. The probe, whose code makes the calls the program must
# not, shows that the audit sees them.
set(code_audit ${CMAKE_CURRENT_SOURCE_DIR}/audits/code_audit.sh)
# The build that made the program's objects names their processor, C library and binutils.
set(this_build ${build_facts_directory}/tablecopy-build)
set(program_objects $<TARGET_OBJECTS:tablecopy_core> $<TARGET_OBJECTS:tablecopy>)
if(NOT MSVC)
    tablecopy_add_check(code_audit COMMAND ${code_audit} ${this_build} ${program_under_test} ${program_objects}
        COMMAND_EXPAND_LISTS)
    if(probe_program)
        tablecopy_add_check(code_audit_sees_the_probe
            COMMAND ${code_audit} ${this_build} ${probe_program} $<TARGET_OBJECTS:harness_probe>
            PASS_REGULAR_EXPRESSION "FAILED: the program's own code names, beside exit:.*\nwrite\n")
    endif()
    # Programs whose code cannot be read, each in one way (audits/unreadable_code.cpp), each refused by the audit,
    # naming how: "WAY the failure it names".
    set(unreadable_ways "CALLS_INDIRECTLY calls or jumps through a register or memory"
        "TAKES_EXIT_AS_DATA takes a function's address as data")
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
        list(APPEND unreadable_ways "BRANCHES_INTO_AN_INSTRUCTION branches to what is no instruction's start")
    endif()
    if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
        set(unreadable_ways "") # a module has no instruction of its own to call the kernel, nor do these checks read it
    endif()
    foreach(way IN LISTS unreadable_ways)
        string(REGEX MATCH "^[A-Z_]+" macro "${way}")
        string(REGEX REPLACE "^[A-Z_]+ " "" failure "${way}")
        string(TOLOWER ${macro} name)
        add_executable(${name} audits/unreadable_code.cpp)
        target_compile_definitions(${name} PRIVATE ${macro})
        # No unwinding through the call by pointer, whose tables would name the unwinder beside exit.
        target_compile_options(${name} PRIVATE -fno-exceptions)
        target_link_libraries(${name} PRIVATE tablecopy_options)
        target_link_options(${name} PRIVATE ${static_link_options})
        tablecopy_add_check(code_audit_refuses_code_that_${name}
            COMMAND ${code_audit} ${this_build} $<TARGET_FILE:${name}> $<TARGET_OBJECTS:${name}>
            PASS_REGULAR_EXPRESSION "FAILED: [^\n]*${failure}")
    endforeach()
endif()

# The program's sources hold no inline assembly, which no compiler checks; a probe that does is refused.
file(GLOB program_sources ${PROJECT_SOURCE_DIR}/src/*)
tablecopy_add_check(no_inline_assembly COMMAND ${CMAKE_COMMAND} "-DSOURCES=${program_sources}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/audits/no_inline_assembly.cmake)
tablecopy_add_check(no_inline_assembly_sees_the_probe COMMAND ${CMAKE_COMMAND}
    -DSOURCES=${CMAKE_CURRENT_SOURCE_DIR}/audits/unreadable_code.cpp
    -P ${CMAKE_CURRENT_SOURCE_DIR}/audits/no_inline_assembly.cmake
    PASS_REGULAR_EXPRESSION "FAILED: inline assembly in the sources:")

# ---- Audits of the real program with outside tools; each skips (exit 77) when its tool is not installed ----------
# The system-call audit, of every build but a sanitized one (whose runtime's calls are not the program's): a
# dynamic program's loader included, natively; under qemu-user from the emulator's own trace of a static
# program's calls. memcheck reports false errors inside a static C library's own start-up, so it runs on dynamic
# builds.
# The flags with which the build compiles for the target, whose headers number its system calls: a compiler such as
# clang, which builds for any target, is told which one, and it sees the build's own flags.
set(target_flags "${CMAKE_CXX_FLAGS}")
if(CMAKE_CXX_COMPILER_TARGET)
    string(APPEND target_flags " ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
endif()
if(CMAKE_SYSROOT)
    string(APPEND target_flags " ${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT}")
endif()
separate_arguments(target_flags NATIVE_COMMAND "${target_flags}")
if(NOT TABLECOPY_SANITIZE AND (runner_kind STREQUAL "native" OR (program_is_static AND runner_kind STREQUAL "qemu")))
    set(strace_environment "")
    if(runner_kind STREQUAL "qemu")
        # qemu 7.2 knows no rseq and names it by its number on the target, which the target's own C library's headers
        # give.
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/rseq_number.cpp "#include <sys/syscall.h>\n__NR_rseq\n")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_flags} -E -P ${CMAKE_CURRENT_BINARY_DIR}/rseq_number.cpp
            OUTPUT_VARIABLE rseq_number OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX REPLACE ".*\n" "" rseq_number "${rseq_number}")
        math(EXPR rseq_number "${rseq_number}") # some headers write it as a sum: (5000 + 327)
        set(strace_environment TABLECOPY_RSEQ_NUMBER=${rseq_number})
    endif()
    set(strace_needs strace:strace) # under qemu-user, the emulator's own trace, and the build needs qemu-user
    if(launcher)
        set(strace_needs "")
    endif()
    tablecopy_add_check(strace_audit NEEDS ${strace_needs} COMMAND ${audit} strace ${program_under_test} ${launcher}
        ENVIRONMENT ${strace_environment})
endif()
if(NOT program_is_static AND NOT TABLECOPY_SANITIZE AND runner_kind STREQUAL "native")
    tablecopy_add_check(memcheck_audit NEEDS valgrind:valgrind COMMAND ${audit} memcheck ${program_under_test})
endif()
# The observer the program cannot detect: its system calls from the kernel's tracepoints (eBPF), with no tracer or
# filter attached, under the conditions users start it in; it needs root, and skips elsewhere, saying why.
if(NOT TABLECOPY_SANITIZE AND runner_kind STREQUAL "native" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    tablecopy_add_check(ebpf_audit NEEDS bpftrace:bpftrace
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/audits/ebpf_audit.sh ${CMAKE_CXX_COMPILER} ${target_flags}
            -- ${program_under_test})
endif()
if(TABLECOPY_HARDEN AND program_is_static AND runner_kind STREQUAL "native")
    tablecopy_add_check(static_pie_audit NEEDS readelf:binutils COMMAND ${audit} static-pie ${program_under_test})
endif()

# The faults a tight sandbox brings (limits, failed calls), on programs this machine runs itself, each held to the
# outcome tests/facts/fault_outcomes documents: the C library's start-up is the program's only code that meets them.
# Under qemu-user the audit skips, saying why; a sanitizer's runtime is not the program's.
if(NOT TABLECOPY_SANITIZE AND (runner_kind STREQUAL "native" OR (program_is_static AND runner_kind STREQUAL "qemu")))
    # Seconds: its runs, several hundred under strace (a dynamic program's sweeps are longest: some seven hundred runs,
    # under half a minute alone here), with a margin no loaded machine reaches.
    set(fault_audit_time_limit 1200)
    tablecopy_add_check(fault_audit TIMEOUT ${fault_audit_time_limit}
        NEEDS strace:strace prlimit:util-linux timeout:coreutils
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/audits/fault_audit.sh ${program_under_test} ${target_c_library} ${launcher})
endif()
