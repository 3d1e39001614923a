# Runs the program once, bounded in time, and fails unless it ends with status 0 writing nothing. Every other test
# of the program needs this one (the program_ends fixture): a program that never ends fails here once, and the rest
# are not run, instead of each waiting out its own limit.
#   cmake -DPROGRAM=... -DLIMIT=SECONDS [-DLAUNCHER=...] -P tests/harness/ends_by_itself.cmake
execute_process(COMMAND ${LAUNCHER} ${PROGRAM} --help some arguments
    INPUT_FILE ${CMAKE_CURRENT_LIST_FILE} TIMEOUT ${LIMIT}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status STREQUAL "0" OR NOT output STREQUAL "" OR NOT error STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} did not end by itself (within ${LIMIT} s) with exit status 0, writing "
        "nothing: its end: \"${status}\"; on standard output: \"${output}\"; on standard error: \"${error}\"")
endif()
message(STATUS "${PROGRAM} ends by itself with exit status 0, writing nothing")
