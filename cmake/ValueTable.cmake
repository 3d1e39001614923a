# What the program's table holds, read from its one statement, initial_values in src/tablecopy.hpp, for the texts
# that state it: tablecopy_values (the decimals, in table order), tablecopy_value_count and tablecopy_value_count_word
# (the count in words, "six").
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/tablecopy.hpp table_line REGEX "initial_values\\{")
if(NOT table_line MATCHES "initial_values\\{([^}]*)\\}")
    message(FATAL_ERROR "src/tablecopy.hpp holds no initial_values{...} on one line")
endif()
string(REGEX REPLACE "[ F]" "" tablecopy_values "${CMAKE_MATCH_1}")
string(REPLACE "," ";" tablecopy_values "${tablecopy_values}")
list(LENGTH tablecopy_values tablecopy_value_count)
set(count_words one two three four five six seven eight nine ten eleven twelve)
set(tablecopy_value_count_word ${tablecopy_value_count})
if(tablecopy_value_count GREATER_EQUAL 1 AND tablecopy_value_count LESS_EQUAL 12)
    math(EXPR index "${tablecopy_value_count} - 1")
    list(GET count_words ${index} tablecopy_value_count_word)
endif()
