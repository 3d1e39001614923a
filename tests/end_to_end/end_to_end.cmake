# The end-to-end tests: the real program run as users run it, held by the kernel where it can be.

# ---- End-to-end runs of the program ------------------------------------------------------------------------------
# A harness for each kind of operating system; where none can be built for the target, this machine's, built and
# run by a build of its own (harness/host_harness.cmake).
set(probe_program "")
if(NOT harness_built_here)
    include(harness/host_harness.cmake)
elseif(WIN32)
    add_gtest_program(tablecopy_end_to_end_tests end_to_end/windows_end_to_end_test.cpp harness/windows_process.cpp)
    # Its version resource is read as Explorer reads it, through version.dll.
    target_link_libraries(tablecopy_end_to_end_tests PRIVATE version)
    target_compile_definitions(tablecopy_end_to_end_tests PRIVATE TABLECOPY_VERSION="${PROJECT_VERSION}")
elseif(UNIX)
    add_gtest_program(tablecopy_end_to_end_tests end_to_end/end_to_end_test.cpp harness/posix_process.cpp)
    if(filter_profile)
        # The list of allowed calls as the filter's rows, written by the list's one reader.
        set(allowed_calls_rows ${CMAKE_CURRENT_BINARY_DIR}/allowed_calls.inc)
        add_custom_command(OUTPUT ${allowed_calls_rows}
            COMMAND awk -v form=c++ -f ${CMAKE_CURRENT_SOURCE_DIR}/facts/allowed_calls.awk
                ${CMAKE_CURRENT_SOURCE_DIR}/facts/allowed_calls ${allowed_calls_rows}
            DEPENDS facts/allowed_calls facts/allowed_calls.awk COMMENT "Reading the list of allowed calls" VERBATIM)
        target_sources(tablecopy_end_to_end_tests PRIVATE harness/promise_filter.cpp ${allowed_calls_rows})
        target_include_directories(tablecopy_end_to_end_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
        target_link_libraries(tablecopy_end_to_end_tests PRIVATE Libseccomp::Libseccomp)
    endif()
    # The probe that checks the harness itself, where the program is a process of this machine's, or of qemu's
    # (whose probe is built here for the program's machine: not so for another build's program).
    if(runner_kind STREQUAL "native" OR (runner_kind STREQUAL "qemu" AND NOT TABLECOPY_PROGRAM_UNDER_TEST))
        add_executable(harness_probe harness/harness_probe.cpp)
        target_link_libraries(harness_probe PRIVATE tablecopy_options)
        target_link_options(harness_probe PRIVATE ${static_link_options})
        add_dependencies(tablecopy_end_to_end_tests harness_probe)
        set(probe_program $<TARGET_FILE:harness_probe>)
    endif()
endif()
if(TARGET tablecopy_end_to_end_tests)
    target_include_directories(tablecopy_end_to_end_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/harness)
    set(launcher_words "")
    foreach(word IN LISTS launcher)
        string(APPEND launcher_words "\"${word}\",")
    endforeach()
    # How users start the program, as the harness's table of ways: {"NAME", "NAMED_BY", "THROUGH"}, ...
    include(facts/user_starts.cmake)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS facts/user_starts.cmake)
    set(user_start_rows "")
    foreach(start IN LISTS tablecopy_user_starts)
        string(REPLACE " " "\",\"" start "${start}")
        string(APPEND user_start_rows "{\"${start}\"},")
    endforeach()
    target_compile_definitions(tablecopy_end_to_end_tests PRIVATE
        TABLECOPY_PROGRAM="${program_under_test}"
        TABLECOPY_LAUNCHER=${launcher_words}
        TABLECOPY_RUNNER_KIND="${runner_kind}"
        TABLECOPY_STATIC_BUILD=$<BOOL:${program_is_static}>
        TABLECOPY_SANITIZED_BUILD=$<BOOL:${TABLECOPY_SANITIZE}>
        TABLECOPY_FLOOR_PROGRAM="${floor_program}"
        TABLECOPY_PROBE_PROGRAM="${probe_program}"
        TABLECOPY_FILTER_PROFILE=${filter_profile}
        TABLECOPY_FILTER_UNAVAILABLE="${filter_unavailable}"
        TABLECOPY_RUN_TIME_LIMIT=${run_time_limit}
        "TABLECOPY_USER_STARTS=${user_start_rows}"
        TABLECOPY_AUDITS_REQUIRED=$<BOOL:${audits_required}>)
    add_dependencies(tablecopy_end_to_end_tests exit_only)
    if(NOT TABLECOPY_PROGRAM_UNDER_TEST)
        add_dependencies(tablecopy_end_to_end_tests tablecopy)
    endif()
endif()
