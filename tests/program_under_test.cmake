# TABLECOPY_PROGRAM_UNDER_TEST: the directory of another build of this project, whose program this build's
# end-to-end harness runs, as that build's tablecopy-build describes it (CMakeLists.txt says what it holds). Sets
# for tests/CMakeLists.txt: program_under_test, program_build, launcher, program_is_static, target_c_library,
# floor_program and target_kind.
set(program_build ${TABLECOPY_PROGRAM_UNDER_TEST})
set(description ${program_build}/tablecopy-build)
if(NOT EXISTS ${description})
    message(FATAL_ERROR "TABLECOPY_PROGRAM_UNDER_TEST names ${program_build}, which holds no configured build of "
        "tablecopy: it has no tablecopy-build")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
file(READ ${description} facts)
string(REPLACE "\n" ";" facts "${facts}") # a line each, an empty one kept
list(LENGTH facts count)
if(count LESS 9)
    message(FATAL_ERROR "${description} is not this version's (configure ${program_build} again)")
endif()
list(GET facts 0 program_name)
list(GET facts 1 launcher)
list(GET facts 3 target_c_library)
list(GET facts 6 program_system)
list(GET facts 7 program_is_static)
list(GET facts 8 floor_program)
string(REPLACE "\t" ";" launcher "${launcher}")
set(program_under_test ${program_build}/${program_name})
# A build without its tests has no floor of its own: this build's serves, which may start more.
if(NOT floor_program)
    set(floor_program $<TARGET_FILE:exit_only>)
endif()
kind_of_target("${program_system}" "${launcher}" target_kind)
message(STATUS "The end-to-end tests run ${program_under_test}, as ${description} describes it")
