# How every check is declared, and the limits they share. Every test has a time limit (test_time_limit, and a bound
# in each harness), so that a program that blocks fails instead of stopping the run.
set(test_time_limit 120) # seconds
# How long one run of the program may take, as every shell check has it.
file(STRINGS audits/init.sh run_time_limit REGEX "^run_time_limit=[0-9]+$")
string(REPLACE "run_time_limit=" "" run_time_limit "${run_time_limit}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS audits/init.sh)

# tablecopy_add_check(NAME COMMAND... [COMMAND_EXPAND_LISTS] [FIRST] [TIMEOUT SECONDS] [NEEDS TOOL:PACKAGE...]
#                     [PASS_REGULAR_EXPRESSION RE] [FAIL_REGULAR_EXPRESSION RE] [ENVIRONMENT VAR=VALUE...]
#                     [FIXTURES_SETUP NAME...] [FIXTURES_REQUIRED NAME...]): a check, every one of its properties
# here. Each skips with exit 77, saying why (init.sh's skip), which a build that requires its audits
# (TABLECOPY_REQUIRE_AUDITS, as CI's do) makes a failure: so does each TOOL that is not installed, naming its
# Debian PACKAGE (needs.sh), and docs/tests.md's table of what the checks need is held to these (needs_stated). Each
# ends within the test time limit, or TIMEOUT; and each starts once the program's one bounded run has ended, but
# that run itself (FIRST). A test this directory adds otherwise stops configure.
function(tablecopy_add_check name)
    cmake_parse_arguments(PARSE_ARGV 1 check "COMMAND_EXPAND_LISTS;FIRST"
        "TIMEOUT;PASS_REGULAR_EXPRESSION;FAIL_REGULAR_EXPRESSION"
        "COMMAND;NEEDS;ENVIRONMENT;FIXTURES_SETUP;FIXTURES_REQUIRED")
    set(expand "")
    if(check_COMMAND_EXPAND_LISTS)
        set(expand COMMAND_EXPAND_LISTS)
    endif()
    foreach(need IN LISTS check_NEEDS)
        if(NOT need MATCHES "^[^:]+:[a-z0-9][a-z0-9+.-]+$")
            message(FATAL_ERROR "${name}: ${need} is no TOOL:PACKAGE")
        endif()
    endforeach()
    if(check_NEEDS)
        list(JOIN check_NEEDS "," needs)
        set_property(DIRECTORY APPEND PROPERTY tablecopy_check_needs "${name}=${needs}")
        list(PREPEND check_COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/harness/needs.sh ${check_NEEDS} --)
    endif()
    add_test(NAME ${name} COMMAND ${check_COMMAND} ${expand})
    if(NOT check_TIMEOUT)
        set(check_TIMEOUT ${test_time_limit})
    endif()
    if(NOT check_FIRST)
        list(APPEND check_FIXTURES_REQUIRED program_ends)
    endif()
    if(audits_required)
        list(APPEND check_ENVIRONMENT TABLECOPY_AUDITS_REQUIRED=1)
    endif()
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${check_TIMEOUT})
    foreach(property IN ITEMS PASS_REGULAR_EXPRESSION FAIL_REGULAR_EXPRESSION ENVIRONMENT FIXTURES_SETUP
            FIXTURES_REQUIRED)
        if(check_${property})
            set_property(TEST ${name} PROPERTY ${property} ${check_${property}})
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY tablecopy_checks ${name})
endfunction()
