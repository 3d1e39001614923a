# TABLECOPY_PROGRAM_UNDER_TEST: the directory of another build of this project, whose program this build's
# end-to-end harness runs, as that build's tablecopy-build describes it (CMakeLists.txt says what it holds). Sets
# for the harness (harness.cmake): program_under_test, program_build, launcher, program_is_static, target_c_library,
# floor_program and runner_kind.
set(program_build ${TABLECOPY_PROGRAM_UNDER_TEST})
set(description ${program_build}/tablecopy-build)
if(NOT EXISTS ${description})
    message(FATAL_ERROR "TABLECOPY_PROGRAM_UNDER_TEST names ${program_build}, which holds no configured build of "
        "tablecopy: it has no tablecopy-build")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description})
# The build's facts, by name: fact_KEY for each KEY=VALUE line; one that is missing stops configure, naming it.
file(STRINGS ${description} lines ENCODING UTF-8) # its paths may hold any letter
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([a-z_]+)=(.*)$")
        message(FATAL_ERROR "${description} is not a build's facts (configure ${program_build} again): ${line}")
    endif()
    set(fact_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
foreach(key IN ITEMS program launcher c_library system static floor runner)
    if(NOT DEFINED fact_${key})
        message(FATAL_ERROR "${description} names no ${key} (configure ${program_build} again)")
    endif()
endforeach()
set(program_name ${fact_program})
string(REPLACE "\t" ";" launcher "${fact_launcher}")
set(target_c_library ${fact_c_library})
set(program_system ${fact_system})
set(program_is_static ${fact_static})
set(floor_program ${fact_floor})
set(program_under_test ${program_build}/${program_name})
# A build without its tests has no floor of its own: this build's serves, which may start more.
if(NOT floor_program)
    set(floor_program $<TARGET_FILE:exit_only>)
endif()
tablecopy_runner_kind(${fact_runner} runner_kind)
message(STATUS "The end-to-end tests run ${program_under_test}, as ${description} describes it")
