# Checks what the target records (cmake/TargetRecord.cmake) may not say together: no two claim the same download or
# packaged Debian architecture (the release would ship one target's files under the other's name), a record's
# runner is one the build knows, the code audit knows its processor's instructions, and only a host-harness target
# says UNIT_TESTS (every other build has them). And where this machine's Debian archive names its architectures
# (apt's InRelease of this machine's release), each is this machine's or a record's DEBIAN_RELEASE: the release has
# packages for every one. Fails naming every clash it finds.
#   cmake -DSOURCE_DIR=DIR -P tests/docs_and_records/target_records.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/TargetRecord.cmake) # the vocabulary of runners
set(problems "")

# What only one record may claim: a download, and the Debian architecture the release packages.
foreach(field IN ITEMS DOWNLOAD DEBIAN_ARCHITECTURE)
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/cmake/targets.cmake ${field} DEBIAN_RELEASE
        OUTPUT_VARIABLE claims COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" claims "${claims}")
    foreach(claim IN LISTS claims)
        if(claim MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)$" AND NOT CMAKE_MATCH_2 STREQUAL "-" AND
                (field STREQUAL "DOWNLOAD" OR CMAKE_MATCH_3 STREQUAL "TRUE"))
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
execute_process(COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/cmake/targets.cmake RUNNER HOST_HARNESS UNIT_TESTS PROCESSOR
    OUTPUT_VARIABLE records COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" records "${records}")
set(count 0)
foreach(record IN LISTS records)
    if(NOT record MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)$")
        continue()
    endif()
    math(EXPR count "${count} + 1")
    # The code audit knows the instructions of its processor.
    set(target ${CMAKE_MATCH_1})
    execute_process(COMMAND ${SOURCE_DIR}/tests/audits/code_audit.sh --knows ${CMAKE_MATCH_5}
        OUTPUT_VARIABLE unknown ERROR_VARIABLE unknown RESULT_VARIABLE failed)
    if(failed)
        string(REGEX REPLACE "^FAILED: |\n$" "" unknown "${unknown}")
        list(APPEND problems "the target ${target}'s processor: ${unknown}")
    endif()
    string(REGEX MATCH "^([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)" _ "${record}")
    tablecopy_runner_kind("${CMAKE_MATCH_2}" kind)
    if(NOT kind)
        list(APPEND problems
            "the target ${CMAKE_MATCH_1} runs under ${CMAKE_MATCH_2}, which no test knows how to start")
    endif()
    if(CMAKE_MATCH_4 STREQUAL "TRUE" AND NOT CMAKE_MATCH_3 STREQUAL "TRUE")
        list(APPEND problems "the target ${CMAKE_MATCH_1} asks for UNIT_TESTS without HOST_HARNESS, where its own build runs them")
    endif()
endforeach()

# Debian's release architectures, as the archive of this machine's release states them, against the packages'.
set(released_note "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release codename REGEX "^VERSION_CODENAME=")
    string(REGEX REPLACE "^VERSION_CODENAME=\"?([^\"]*)\"?$" "\\1" codename "${codename}")
    file(GLOB release_files /var/lib/apt/lists/*_dists_${codename}_InRelease)
    set(archive_architectures "")
    foreach(release_file IN LISTS release_files)
        file(STRINGS ${release_file} origin REGEX "^Origin: Debian$")
        file(STRINGS ${release_file} architectures REGEX "^Architectures: ")
        if(origin AND architectures)
            string(REGEX REPLACE "^Architectures: " "" architectures "${architectures}")
            separate_arguments(archive_architectures UNIX_COMMAND "${architectures}")
            list(REMOVE_ITEM archive_architectures all)
        endif()
    endforeach()
    if(archive_architectures)
        execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE packaged OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${CMAKE_COMMAND} -P ${SOURCE_DIR}/cmake/targets.cmake DEBIAN_ARCHITECTURE DEBIAN_RELEASE
            OUTPUT_VARIABLE claims COMMAND_ERROR_IS_FATAL ANY)
        string(REPLACE "\n" ";" claims "${claims}")
        foreach(claim IN LISTS claims)
            if(claim MATCHES "^[^\t]+\t([^\t]+)\tTRUE$")
                list(APPEND packaged ${CMAKE_MATCH_1})
            endif()
        endforeach()
        set(unpackaged ${archive_architectures})
        list(REMOVE_ITEM unpackaged ${packaged})
        if(unpackaged)
            list(JOIN unpackaged " " unpackaged)
            list(APPEND problems "Debian ${codename}'s release architecture(s) ${unpackaged} have no package: no record "
                "names one with DEBIAN_RELEASE")
        endif()
        list(LENGTH archive_architectures released_count)
        set(released_note "; packages for each of Debian ${codename}'s ${released_count} release architectures")
    else()
        set(released_note "; no Debian archive's list of architectures here (apt-get update), so the packages' are not held to it")
    endif()
endif()

if(problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "The target records clash:\n  ${problems}")
endif()
message(STATUS "${count} target records, none claiming another's download or Debian architecture${released_note}")
