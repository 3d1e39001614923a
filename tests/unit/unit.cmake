# The unit tests of the moves, and the check of the benchmark's decision rule.
if(unit_tests_built_here)
    add_gtest_program(tablecopy_unit_tests unit/tablecopy_test.cpp)
    target_link_libraries(tablecopy_unit_tests PRIVATE tablecopy_core)
    # What the table must hold, from the one file that says it apart from the code.
    file(STRINGS facts/expected_values expected_bits REGEX "^0x[0-9A-Fa-f]+$")
    list(JOIN expected_bits "," expected_bits)
    target_compile_definitions(tablecopy_unit_tests PRIVATE "TABLECOPY_EXPECTED_BITS=${expected_bits}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS facts/expected_values)
endif()

# The benchmark's decision rule keeps its error across its looks (bench/decision_check.cpp), at its rounds.
if(TARGET decision_check AND NOT CMAKE_HOST_WIN32 AND NOT TABLECOPY_PROGRAM_UNDER_TEST)
    tablecopy_add_check(decision_rule COMMAND $<TARGET_FILE:decision_check> ${benchmark_rounds})
endif()
