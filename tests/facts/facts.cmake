# The checks of the facts themselves: a wrong list is refused wherever it is read.

# A misspelt word in the list of allowed calls is refused by the list's one reader (facts/allowed_calls.awk), which the
# filter's build and every trace audit's judge read it with: none reads the row as one it is not.
tablecopy_add_check(allowed_calls_misspelt_is_refused
    COMMAND bash -c "source \"$0\" && echo 'exit_group(0)' | TABLECOPY_ALLOWED_CALLS=\"$1\" outside_start_up static ''"
        ${CMAKE_CURRENT_SOURCE_DIR}/audits/start_up_calls.sh ${CMAKE_CURRENT_SOURCE_DIR}/facts/allowed_calls_misspelt
    PASS_REGULAR_EXPRESSION "the list of allowed calls is wrong: [^\n]*:4: builds must be all or dynamic, not dynmic")
foreach(form IN ITEMS c++ paths flags)
    tablecopy_add_check(allowed_calls_misspelt_is_refused_as_${form}
        COMMAND awk -v form=${form} -f ${CMAKE_CURRENT_SOURCE_DIR}/facts/allowed_calls.awk
            ${CMAKE_CURRENT_SOURCE_DIR}/facts/allowed_calls_misspelt
        PASS_REGULAR_EXPRESSION "^[^\n]*allowed_calls_misspelt:4: builds must be all or dynamic, not dynmic\n$")
endforeach()
