# GoogleTest for this build's test programs, and add_gtest_program(NAME SOURCE...), which builds one and lists its
# tests. Where none is found, it adds only a test that fails, saying what to install.
# An installed one where it can serve; otherwise, and always when cross-compiling (an installed one is built for
# the build machine), built here from its sources.
set(TABLECOPY_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest's sources, built with this build's compiler when no installed GoogleTest serves")
option(TABLECOPY_GOOGLETEST_FROM_SOURCE "Build GoogleTest from TABLECOPY_GOOGLETEST_SOURCE_DIR even if one is installed"
    OFF)
# WebAssembly and the bare board have no threads and no dup for GoogleTest's stream redirection, and WebAssembly
# (with clang 14) no exceptions.
set(no_operating_system OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "WASI" OR CMAKE_SYSTEM_NAME STREQUAL "Generic-ELF")
    set(no_operating_system ON)
endif()
if(NOT CMAKE_CROSSCOMPILING AND NOT TABLECOPY_GOOGLETEST_FROM_SOURCE)
    find_package(GTest)
endif()
if(NOT TARGET GTest::gtest_main AND EXISTS ${TABLECOPY_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW) # its options take the values set here
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    set(gtest_disable_pthreads ${no_operating_system})
    if(NOT TABLECOPY_STATIC)
        set(gtest_force_shared_crt ON) # with MSVC, the same C runtime as the program's
    endif()
    add_subdirectory(${TABLECOPY_GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its warnings are not ours to fix.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    if(no_operating_system)
        target_compile_definitions(gtest PUBLIC GTEST_HAS_STREAM_REDIRECTION=0)
    endif()
    if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
        # Its own flags ask for exceptions, which would leave throws to an exception runtime the module lacks.
        target_compile_definitions(gtest PUBLIC GTEST_HAS_EXCEPTIONS=0)
        foreach(library IN ITEMS gtest gtest_main)
            get_target_property(flags ${library} COMPILE_FLAGS)
            string(REPLACE "-fexceptions" "-fno-exceptions" flags "${flags}")
            set_target_properties(${library} PROPERTIES COMPILE_FLAGS "${flags}")
        endforeach()
    elseif(CMAKE_SYSTEM_NAME STREQUAL "Generic-ELF")
        target_compile_definitions(gtest PUBLIC GTEST_HAS_STD_WSTRING=0) # the board's C++ library has no wstring
    endif()
endif()

if(NOT TARGET GTest::gtest_main)
    string(CONCAT missing "GoogleTest was not found: install it with 'apt-get install libgtest-dev' (or, to build"
        " it from its sources, 'apt-get install googletest') and configure again")
    message(WARNING "${missing}")
    # Fails the test run, so that it never passes without the tests.
    tablecopy_add_check(googletest_missing FIRST COMMAND ${CMAKE_COMMAND} -E echo "${missing}"
        FAIL_REGULAR_EXPRESSION "GoogleTest was not found")
    return()
endif()
include(GoogleTest)

# Discovery runs the test programs. Under an emulator it waits for ctest, so that the build never depends on the
# emulator; under a multi-config generator it makes one list for each configuration, so that ctest -C Debug runs
# the Debug programs.
get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
# Each is one of the tests the record of the tested program waits for (tests/CMakeLists.txt).
set(discovery DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${test_time_limit} FIXTURES_REQUIRED program_ends
    FIXTURES_SETUP every_test_passed)
if(CMAKE_CROSSCOMPILING OR multi_config)
    list(APPEND discovery DISCOVERY_MODE PRE_TEST)
endif()
# An emulator that hangs would hang discovery, before any test: under one, each program is asked for its tests only
# once the program's first bounded run, which ctest makes first (harness.cmake), has ended.
# (A harness for another build's program leaves that run to that build.)
set(discovery_waits_for_first_run OFF)
if(CMAKE_CROSSCOMPILING AND NOT TABLECOPY_PROGRAM_UNDER_TEST)
    set(discovery_waits_for_first_run ON)
endif()

# For another machine, GoogleTest and the tests' own code are compiled unoptimized, which halves the build of each
# target: only the program and its core are the build type's, and only they are measured.
function(build_unoptimized_for_another_machine target)
    if(CMAKE_CROSSCOMPILING AND NOT MSVC)
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()
if(TARGET gtest)
    build_unoptimized_for_another_machine(gtest)
    build_unoptimized_for_another_machine(gtest_main)
endif()

function(add_gtest_program name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE tablecopy_options GTest::gtest_main)
    build_unoptimized_for_another_machine(${name})
    # A cross build's shared runtime is not where the build machine, qemu or wine would look for it, whatever
    # TABLECOPY_STATIC says of the program.
    if(CMAKE_CROSSCOMPILING AND (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR WIN32))
        target_link_options(${name} PRIVATE -static)
    endif()
    # GoogleTest names stat, mkdir and getcwd, which a board with no file system lacks, and POSIX's strdup, which
    # the board's C library declares only when asked for POSIX.
    if(CMAKE_SYSTEM_NAME STREQUAL "Generic-ELF")
        target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/harness/no_file_system.cpp)
        target_compile_definitions(${name} PRIVATE _POSIX_C_SOURCE=200809L)
    endif()
    gtest_discover_tests(${name} ${discovery})
    if(discovery_waits_for_first_run)
        get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
        list(POP_BACK includes discovery_file)
        set(after_first_run ${CMAKE_CURRENT_BINARY_DIR}/${name}_after_first_run.cmake)
        file(WRITE ${after_first_run} "if(tablecopy_program_ends)
    include([==[${discovery_file}]==])
elseif(NOT DEFINED tablecopy_program_ends)
    add_test(${name}_not_listed_for_want_of_the_first_run ${name}_not_listed_for_want_of_the_first_run)
endif()
")
        set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes} ${after_first_run})
    endif()
endfunction()
