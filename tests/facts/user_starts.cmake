# How users start the program, a way a line: NAME, how the command names it, and what starts it. Each runs the
# program installed in a home of its own as ~/.local/bin/tablecopy, in a login shell's environment, with random
# arguments. The end-to-end harness runs every way (the build gives it this table), and so do the trace audits
# (user_runs.sh, from `cmake -P tests/facts/user_starts.cmake`, which prints the ways one a line); the fault audit,
# whose faults would hit a shell first, the ways that start the program directly.
#   named by  name: "tablecopy", found through PATH, as a shell finds it
#             absolute: its path as installed
#             relative: "./tablecopy", from its own directory
#             parent: "bin/tablecopy", from the directory above its own (as the README starts a download's)
#   through   direct: the command itself; sh: /bin/sh -c; bash: bash -c, which puts the program's path in _;
#             login-bash: bash -l -c, a login shell, which reads the profile first
set(tablecopy_user_starts
    "by_name name direct"
    "by_absolute_path absolute direct"
    "by_relative_path relative direct"
    "from_its_parent parent direct"
    "through_sh name sh"
    "through_bash name bash"
    "through_login_bash name login-bash")

foreach(start IN LISTS tablecopy_user_starts)
    if(NOT start MATCHES "^[a-z_]+ (name|absolute|relative|parent) (direct|sh|bash|login-bash)$")
        message(FATAL_ERROR "tests/facts/user_starts.cmake: \"${start}\" is no way to start the program: NAME, then "
            "name, absolute, relative or parent, then direct, sh, bash or login-bash")
    endif()
endforeach()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    foreach(start IN LISTS tablecopy_user_starts)
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${start}")
    endforeach()
endif()
