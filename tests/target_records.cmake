# Checks what the target records (cmake/TargetRecord.cmake) may not say together: no two claim the same download or
# Debian architecture (the release would ship one target's files under the other's name), a record's runner is one
# the build knows, and only a host-harness target says UNIT_TESTS (every other build has them). Fails naming every
# clash it finds.
#   cmake -DSOURCE_DIR=DIR -P tests/target_records.cmake
cmake_minimum_required(VERSION 3.25)
set(problems "")

# What only one record may claim.
foreach(field IN ITEMS DOWNLOAD DEBIAN_ARCHITECTURE)
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/cmake/targets.cmake ${field}
        OUTPUT_VARIABLE claims COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" claims "${claims}")
    foreach(claim IN LISTS claims)
        if(claim MATCHES "^([^\t]+)\t([^\t]+)$" AND NOT CMAKE_MATCH_2 STREQUAL "-")
            set(target ${CMAKE_MATCH_1})
            string(MAKE_C_IDENTIFIER "${field}_${CMAKE_MATCH_2}" key)
            if(DEFINED claimed_${key})
                list(APPEND problems "the targets ${claimed_${key}} and ${target} both claim ${field} ${CMAKE_MATCH_2}")
            else()
                set(claimed_${key} ${target})
            endif()
        endif()
    endforeach()
endforeach()

# What each record says of itself.
execute_process(COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/cmake/targets.cmake RUNNER HOST_HARNESS UNIT_TESTS
    OUTPUT_VARIABLE records COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" records "${records}")
set(count 0)
foreach(record IN LISTS records)
    if(NOT record MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)$")
        continue()
    endif()
    math(EXPR count "${count} + 1")
    if(NOT CMAKE_MATCH_2 MATCHES "^(native|qemu-[a-z0-9_]+|wine|node|board)$")
        list(APPEND problems "the target ${CMAKE_MATCH_1} runs under ${CMAKE_MATCH_2}, which no test knows how to start")
    endif()
    if(CMAKE_MATCH_4 STREQUAL "TRUE" AND NOT CMAKE_MATCH_3 STREQUAL "TRUE")
        list(APPEND problems "the target ${CMAKE_MATCH_1} asks for UNIT_TESTS without HOST_HARNESS, where its own build runs them")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "The target records clash:\n  ${problems}")
endif()
message(STATUS "${count} target records, none claiming another's download or Debian architecture")
