# Fails unless every text written by hand that states what the program carries states what its table
# (src/tablecopy.hpp) holds: tests/facts/expected_values has as many patterns as the table has entries; and wherever the
# README or docs/*.md count the values, their patterns, zeros or moves, or give the cursor's place past them, the
# count is the table's. Names every text that does not. (The man page and the descriptions are made from the table,
# and state it as it is.)
#   cmake -DSOURCE_DIR=DIR -P tests/docs_and_records/values_stated.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/ValueTable.cmake)
set(faults "")
math(EXPR cursor_past "${tablecopy_value_count} + 1")

file(STRINGS ${SOURCE_DIR}/tests/facts/expected_values expected REGEX "^0x[0-9A-Fa-f]+$")
list(LENGTH expected expected_count)
if(NOT expected_count EQUAL tablecopy_value_count)
    list(APPEND faults
        "tests/facts/expected_values holds ${expected_count} patterns, and the table ${tablecopy_value_count} entries")
endif()

# text_of(FILE RESULT): the file's text with every run of white space one space, so that a wrapped line reads on.
function(text_of file result)
    file(READ ${SOURCE_DIR}/${file} text)
    string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(count_words one two three four five six seven eight nine ten eleven twelve)
list(JOIN count_words "|" count_regex)
file(GLOB docs RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.md)
foreach(file IN ITEMS README.md ${docs})
    text_of(${file} text)
    string(REGEX MATCHALL "(^|[^A-Za-z])(${count_regex}) (values|single-precision|bit patterns|patterns|zeros|moves|entries)"
        counts "${text}")
    foreach(count IN LISTS counts)
        string(REGEX REPLACE "^[^A-Za-z]" "" count "${count}")
        if(NOT count MATCHES "^${tablecopy_value_count_word} ")
            list(APPEND faults "${file} says \"${count}\", and the table has ${tablecopy_value_count_word}")
        endif()
    endforeach()
    string(REGEX MATCHALL "(cursor|next_index`?)( is| stands| still)*( at)? [0-9]+" places "${text}")
    foreach(place IN LISTS places)
        if(NOT place MATCHES " ${cursor_past}$")
            list(APPEND faults "${file} says \"${place}\", and the cursor ends at ${cursor_past}")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "Not what the table holds:\n  ${faults}")
endif()
message(STATUS "no text written by hand miscounts the ${tablecopy_value_count_word} values src/tablecopy.hpp holds")
