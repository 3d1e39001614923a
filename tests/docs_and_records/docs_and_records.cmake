# The checks of the texts and the records: what the docs, the target records and the checks' declarations state.

# No two target records claim one download or Debian architecture; the texts state the table the program carries;
# each command block says who runs it.
if(PROJECT_IS_TOP_LEVEL AND NOT CMAKE_CROSSCOMPILING)
    tablecopy_add_check(command_blocks_marked
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs_and_records/command_blocks.sh check ${PROJECT_SOURCE_DIR})
    tablecopy_add_check(target_records COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/docs_and_records/target_records.cmake)
    tablecopy_add_check(values_stated COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/docs_and_records/values_stated.cmake)
endif()

# What each check needs, as its declaration says, and as docs/tests.md's table must state it.
get_property(check_needs DIRECTORY PROPERTY tablecopy_check_needs)
list(JOIN check_needs "\n" check_needs)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/check-needs "${check_needs}\n")
if(PROJECT_IS_TOP_LEVEL AND NOT CMAKE_CROSSCOMPILING)
    tablecopy_add_check(needs_stated COMMAND ${CMAKE_COMMAND} -DNEEDS=${CMAKE_CURRENT_BINARY_DIR}/check-needs
        -DDOC=${PROJECT_SOURCE_DIR}/docs/tests.md -P ${CMAKE_CURRENT_SOURCE_DIR}/docs_and_records/needs_stated.cmake)
endif()
