# The harness: the program under test and how it runs here, its first bounded run, GoogleTest, and the kernel's
# hold on each run (the seccomp filter).

# A toolchain file builds the program without the emulator its target's programs run under here; the tests need it.
include(${PROJECT_SOURCE_DIR}/cmake/TargetRecord.cmake)
tablecopy_require_runner("The tests")


# What this build makes of the tests. Where the record says HOST_HARNESS, the end-to-end harness cannot be built for
# the target: a build for this machine makes it (harness/host_harness.cmake), and the target's unit tests are built only
# where the record says UNIT_TESTS. That build is told this one's directory as TABLECOPY_PROGRAM_UNDER_TEST, and
# runs its harness on this build's program; this build's own tests judge the rest.
set(TABLECOPY_PROGRAM_UNDER_TEST "" CACHE PATH
    "Another build of this project, whose program this build's end-to-end harness runs (default: none)")
set(harness_built_here ON)
set(unit_tests_built_here ON)
if(tablecopy_target_HOST_HARNESS)
    set(harness_built_here OFF)
    set(unit_tests_built_here ${tablecopy_target_UNIT_TESTS})
endif()
if(TABLECOPY_PROGRAM_UNDER_TEST)
    set(unit_tests_built_here OFF)
endif()

if(harness_built_here OR unit_tests_built_here)
    include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
endif()

# ---- The program under test --------------------------------------------------------------------------------------
# This build's program, started through the build's emulator when it is for another machine; or, where
# TABLECOPY_PROGRAM_UNDER_TEST names another build, that build's, as it describes it (harness/program_under_test.cmake).
# runner_kind tells the end-to-end tests and the audits how the program runs here, as tablecopy_runner_kind names
# the record's runner: native, qemu, wine, node or board.
if(TABLECOPY_PROGRAM_UNDER_TEST)
    include(${CMAKE_CURRENT_LIST_DIR}/program_under_test.cmake)
else()
    set(program_under_test $<TARGET_FILE:tablecopy>)
    set(program_build ${CMAKE_BINARY_DIR})
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(program_is_static ${TABLECOPY_STATIC})
    set(target_c_library ${build_c_library}) # as this build's tablecopy-build names it
    set(floor_program $<TARGET_FILE:exit_only>)
    tablecopy_runner_kind(${build_runner} runner_kind)
    # The debugger audit, where gdb runs the program itself or attaches to the board's emulator, needs debug
    # information: a twin of the program, defined as it is and built with -g added, which changes nothing that is
    # loaded (the audit checks that); and one unoptimized as well, but where hardening's _FORTIFY_SOURCE needs
    # optimization. AddressSanitizer moves the work array to a stack of its own that the debug information of an
    # optimized build does not describe, so a sanitized build has no such audit.
    # add_twin(NAME OPTION...): the program again as NAME, every source of it compiled with OPTION... added.
    function(add_twin name)
        tablecopy_add_program(${name})
        target_compile_options(${name} PRIVATE ${ARGN})
        target_compile_options(${name}_core PRIVATE ${ARGN})
    endfunction()
    if(NOT MSVC AND runner_kind MATCHES "^(native|board)$" AND NOT TABLECOPY_SANITIZE)
        add_twin(tablecopy_with_debug_info -g)
        if(NOT TABLECOPY_HARDEN)
            add_twin(tablecopy_unoptimized -O0 -g)
        endif()
    endif()
endif()

# wine sets a prefix up at its first run, and prints that in place of what the program prints: the user's prefix is
# set up (or brought up to date) as the tests are built, before ctest asks any test program for its tests.
if(runner_kind STREQUAL "wine")
    set(wine_prefix_ready ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-ready)
    add_custom_command(OUTPUT ${wine_prefix_ready} COMMAND ${launcher} wineboot --init
        COMMAND ${CMAKE_COMMAND} -E touch ${wine_prefix_ready} COMMENT "Setting up wine's prefix" VERBATIM)
    add_custom_target(wine_prefix ALL DEPENDS ${wine_prefix_ready})
endif()

# One run first, bounded in time, that every test of the program waits for: a program that never ends fails there,
# and nothing else runs it. A harness for another build's program leaves that run to the build that made it, whose
# tests its own are run with.
if(NOT TABLECOPY_PROGRAM_UNDER_TEST)
    tablecopy_add_check(program_ends_by_itself FIRST FIXTURES_SETUP program_ends COMMAND ${CMAKE_COMMAND}
        -DPROGRAM=${program_under_test} "-DLAUNCHER=${launcher}" -DLIMIT=${run_time_limit}
        -P ${CMAKE_CURRENT_LIST_DIR}/ends_by_itself.cmake)
    # Where discovery runs the test programs under the emulator as ctest starts, the same run is made before it, and
    # a failed one leaves the tests unlisted: the check above then fails, alone, saying what happened.
    if(discovery_waits_for_first_run AND TARGET GTest::gtest_main)
        string(REPLACE ";" "$<SEMICOLON>" launcher_list "${launcher}")
        string(CONCAT first_run_words " [==[${CMAKE_COMMAND}]==] [==[-DPROGRAM=${program_under_test}]==]"
            " [==[-DLAUNCHER=${launcher_list}]==] -DLIMIT=${run_time_limit}"
            " -P [==[${CMAKE_CURRENT_LIST_DIR}/ends_by_itself.cmake]==]")
        set(before_discovery ${CMAKE_CURRENT_BINARY_DIR}/first_run_before_discovery.cmake)
        file(GENERATE OUTPUT ${before_discovery} CONTENT "set(tablecopy_program_ends OFF)
if(NOT EXISTS [==[${program_under_test}]==])
    message(WARNING \"The test programs were not asked for their tests: the program is not built\")
else()
    execute_process(COMMAND${first_run_words}
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        set(tablecopy_program_ends ON)
    else()
        message(WARNING \"The test programs were not asked for their tests: the program did not end by itself \"
            \"under its emulator (program_ends_by_itself says how)\")
    endif()
endif()
")
        get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
        set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${before_discovery} ${includes})
    endif()
endif()

# ---- The kernel's hold on every run ------------------------------------------------------------------------------
# Where the program runs as a process of this machine's kernel, every end-to-end run is held by a seccomp filter to
# the system calls its start-up makes (harness/promise_filter.cpp). Elsewhere the runs are only watched, and the harness
# says why.
set(filter_profile 0) # 1: a static program's start-up; 2: a dynamic program's, its loader included
set(filter_unavailable "")
# Where the program is a process of this Linux machine's (and no sanitizer's), the kernel's hold on each run and the
# audits can always apply: required, they fail where they would skip, so that CI cannot pass without them.
# CI requires them of every build it makes through the environment, whose word holds at every configure, not only a
# build tree's first: a cache an earlier build left cannot relax it.
option(TABLECOPY_REQUIRE_AUDITS "Fail, rather than skip, where the system-call filter, its path checks or an audit of a native Linux build cannot apply (the environment's TABLECOPY_REQUIRE_AUDITS, where set, holds at every configure)" OFF)
if(DEFINED ENV{TABLECOPY_REQUIRE_AUDITS})
    set_property(CACHE TABLECOPY_REQUIRE_AUDITS PROPERTY VALUE "$ENV{TABLECOPY_REQUIRE_AUDITS}")
endif()
set(audits_required OFF)
if(TABLECOPY_REQUIRE_AUDITS AND runner_kind STREQUAL "native" AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
        AND NOT TABLECOPY_SANITIZE)
    set(audits_required ON)
endif()
if(NOT harness_built_here)
    # The harness, and the filter it applies, are the build for this machine's (harness/host_harness.cmake).
elseif(NOT runner_kind STREQUAL "native")
    list(GET launcher 0 launcher_program)
    get_filename_component(launcher_program "${launcher_program}" NAME)
    set(filter_unavailable "the program runs under ${launcher_program}: a filter would hold that, not the program")
elseif(TABLECOPY_SANITIZE)
    set(filter_unavailable "the sanitizer runtime reads files, maps shadow memory and sets signal handlers before "
        "the program runs: a filter would hold the runtime, not the program")
elseif(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(filter_unavailable "seccomp filters are Linux's")
else()
    # A cross-built harness links statically, as every test program for another machine does.
    set(Libseccomp_USE_STATIC_LIBS ${CMAKE_CROSSCOMPILING})
    list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
    set(fetch_error "")
    if(CMAKE_CROSSCOMPILING AND tablecopy_target_DEBIAN_ARCHITECTURE AND NOT Libseccomp_LIBRARY)
        # Debian has no cross package of libseccomp: the target architecture's own serves, unpacked here.
        include(DebianPackages)
        tablecopy_unpack_debian_packages(${tablecopy_target_DEBIAN_ARCHITECTURE} seccomp_root libseccomp-dev)
        file(GLOB seccomp_library ${seccomp_root}/usr/lib/*/libseccomp.a)
        if(seccomp_root AND seccomp_library)
            set(Libseccomp_LIBRARY ${seccomp_library} CACHE FILEPATH "libseccomp for the target" FORCE)
            set(Libseccomp_INCLUDE_DIR ${seccomp_root}/usr/include CACHE PATH "libseccomp's headers" FORCE)
        else()
            set(fetch_error "; ${seccomp_root_ERROR}")
        endif()
    endif()
    find_package(Libseccomp 2.5)
    if(Libseccomp_FOUND)
        set(filter_profile 2)
        if(program_is_static)
            set(filter_profile 1)
        endif()
    else()
        string(CONCAT filter_unavailable "this build found no libseccomp 2.5 for ${CMAKE_SYSTEM_PROCESSOR} "
            "(apt-get install libseccomp-dev)${fetch_error}")
        if(audits_required)
            message(FATAL_ERROR "TABLECOPY_REQUIRE_AUDITS: end-to-end runs must be held by a system-call filter, but "
                "${filter_unavailable}")
        endif()
        message(WARNING "End-to-end runs will not be held by a system-call filter: ${filter_unavailable}")
    endif()
endif()
string(JOIN "" filter_unavailable ${filter_unavailable})
