# The end-to-end harness of a target it cannot be built for (its record says HOST_HARNESS): built for this machine
# (or by the toolchain file its record names, HARNESS_TOOLCHAIN) by a build of its own, in host-harness, as a step
# of this build (ExternalProject), and told this build's directory as TABLECOPY_PROGRAM_UNDER_TEST, so that it runs
# this build's program as this build's tablecopy-build describes it. ctest here runs that build's tests with this
# one's.
include(ExternalProject)
set(harness_build ${CMAKE_CURRENT_BINARY_DIR}/host-harness)
# What shapes the harness of this build's: its build type and warnings, and the tests' own settings.
set(settings "")
foreach(variable IN ITEMS CMAKE_BUILD_TYPE CMAKE_COMPILE_WARNING_AS_ERROR CMAKE_EXPORT_COMPILE_COMMANDS
        TABLECOPY_REQUIRE_AUDITS TABLECOPY_GOOGLETEST_SOURCE_DIR TABLECOPY_GOOGLETEST_FROM_SOURCE)
    if(DEFINED ${variable})
        list(APPEND settings "-D${variable}=${${variable}}")
    endif()
endforeach()
# Built for this machine, or by the toolchain file the record names for it.
if(tablecopy_target_HARNESS_TOOLCHAIN)
    list(APPEND settings --toolchain ${PROJECT_SOURCE_DIR}/cmake/toolchains/${tablecopy_target_HARNESS_TOOLCHAIN}.cmake)
endif()
ExternalProject_Add(tablecopy_host_harness
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${harness_build}
    PREFIX ${CMAKE_CURRENT_BINARY_DIR}/host-harness-steps
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${harness_build} -G ${CMAKE_GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DTABLECOPY_PROGRAM_UNDER_TEST=${PROJECT_BINARY_DIR} ${settings}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${harness_build} --target tablecopy_end_to_end_tests
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS tablecopy exit_only)

# Its tests join this build's, once it is built.
set(harness_tests ${CMAKE_CURRENT_BINARY_DIR}/host-harness-tests.cmake)
file(WRITE ${harness_tests} "if(EXISTS \"${harness_build}/CTestTestfile.cmake\")
    subdirs(\"${harness_build}\")
else()
    add_test(host_harness_built \"${CMAKE_COMMAND}\" -E echo \"${harness_build} holds no harness: build this build\")
    set_tests_properties(host_harness_built PROPERTIES FAIL_REGULAR_EXPRESSION \"holds no harness\")
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${harness_tests})
