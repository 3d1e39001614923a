# Builds the program for another target, the HOST_HARNESS target TABLECOPY_TARGET names (whose toolchain file is
# harnessed_target_toolchain), beside this build (in target-release, target-release-with-debug-info and
# target-debug), so that this build's harness and audits test it; where its record says UNIT_TESTS
# (harnessed_target_unit_tests), the target's unit tests too, run here through its launcher. Sets for
# tests/CMakeLists.txt: program_under_test, floor_program, launcher, program_is_static and target_kind.
get_filename_component(target_name ${harnessed_target_toolchain} NAME_WE)
include(ExternalProject)

# What the toolchain file says of its target, read in a scope of its own: its system and the launcher (the
# emulator) that runs its programs here. A part it lacks fails this configure, naming the packages to install, as
# would the target's build.
function(read_target_toolchain)
    include(${harnessed_target_toolchain})
    set(target_system ${CMAKE_SYSTEM_NAME} PARENT_SCOPE)
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR} PARENT_SCOPE)
    set(target_c_library ${tablecopy_target_C_LIBRARY} PARENT_SCOPE)
    tablecopy_require_runner("This build's tests")
endfunction()
read_target_toolchain()
kind_of_target("${target_system}" "${launcher}" target_kind)
set(program_name tablecopy)
if(target_kind STREQUAL "wasi")
    set(program_name tablecopy.wasm)
elseif(target_kind STREQUAL "board")
    set(program_name tablecopy.elf)
endif()
set(program_is_static ON) # every such target's programs are static

# add_target_build(NAME BUILD_TYPE EXTRA_CXXFLAGS TESTS): an ordinary build of this project with the target's
# toolchain file, in target-NAME, configured and built as a step of this build (ExternalProject), and built again
# whenever this build is. The extra flags come through CXXFLAGS, which CMake puts before the toolchain's own.
# Every setting of this build reaches the target's, but those that choose what this build tests.
function(add_target_build name build_type extra_cxxflags tests)
    set(directory ${CMAKE_CURRENT_BINARY_DIR}/target-${name})
    set(settings "")
    get_cmake_property(cache_variables CACHE_VARIABLES)
    foreach(variable IN LISTS cache_variables)
        get_property(type CACHE ${variable} PROPERTY TYPE)
        if(variable MATCHES "^TABLECOPY_" AND type MATCHES "^(BOOL|STRING|PATH)$"
                AND NOT variable MATCHES "^TABLECOPY_(BUILD_TESTS|TARGET)$")
            list(APPEND settings "-D${variable}=${${variable}}")
        endif()
    endforeach()
    ExternalProject_Add(tablecopy_target_${name}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${directory}
        PREFIX ${CMAKE_CURRENT_BINARY_DIR}/target-${name}-steps
        CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=$ENV{CXXFLAGS} ${extra_cxxflags}"
            ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${directory} -G ${CMAKE_GENERATOR}
            -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} --toolchain ${harnessed_target_toolchain}
            -DCMAKE_BUILD_TYPE=${build_type}
            -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR} -DTABLECOPY_BUILD_TESTS=${tests}
            ${settings}
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${directory}
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${directory}/${program_name}
        INSTALL_COMMAND "")
endfunction()

add_target_build(release Release "" ${harnessed_target_unit_tests})
set(program_under_test ${CMAKE_CURRENT_BINARY_DIR}/target-release/${program_name})
set(program_build ${CMAKE_CURRENT_BINARY_DIR}/target-release)
# Where that build leaves the objects of the program's own sources, for the code audit (which takes the target's
# binutils from that build's tablecopy-build).
set(target_objects ${CMAKE_CURRENT_BINARY_DIR}/target-release/CMakeFiles/tablecopy_core.dir
    ${CMAKE_CURRENT_BINARY_DIR}/target-release/CMakeFiles/tablecopy.dir)
# The floor a run's cost is held near: the target's own where its tests are built, else this build's, which is
# larger (glibc's static start-up against musl's).
if(harnessed_target_unit_tests)
    string(REPLACE tablecopy exit_only floor_name ${program_name})
    set(floor_program ${CMAKE_CURRENT_BINARY_DIR}/target-release/tests/${floor_name})
endif()

# The debugger audit: the release code with debug information added (it must match the release program), and the
# debug build; gdb runs the program itself where it can, or attaches to the board's emulator. Node has no debugger
# for it here.
if(target_kind STREQUAL "native" OR target_kind STREQUAL "board")
    add_target_build(release-with-debug-info Release -g OFF)
    add_target_build(debug Debug "" OFF)
    add_debugger_audit(debugger_audit_release-with-debug-info
        ${CMAKE_CURRENT_BINARY_DIR}/target-release-with-debug-info/${program_name} ${program_under_test} ${launcher})
    add_debugger_audit(debugger_audit_debug ${CMAKE_CURRENT_BINARY_DIR}/target-debug/${program_name} - ${launcher})
endif()

if(harnessed_target_unit_tests)
    # Discovered when ctest runs, through the launcher, under the target's name.
    string(REPLACE tablecopy tablecopy_unit_tests unit_tests_name ${program_name})
    add_executable(tablecopy_target_unit_tests IMPORTED)
    set_target_properties(tablecopy_target_unit_tests PROPERTIES
        IMPORTED_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/target-release/tests/${unit_tests_name}
        CROSSCOMPILING_EMULATOR "${launcher}")
    gtest_discover_tests(tablecopy_target_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_PREFIX ${target_name}. PROPERTIES TIMEOUT ${test_time_limit} FIXTURES_REQUIRED program_ends)
endif()

# A WebAssembly module asks its runtime for nothing but the exit.
if(target_kind STREQUAL "wasi")
    list(GET launcher 0 node)
    add_test(NAME wasi_imports COMMAND ${node} ${CMAKE_CURRENT_SOURCE_DIR}/wasi_imports.mjs ${program_under_test})
endif()

# Under every JavaScript engine, the module keeps its promise, the unit tests pass, and each module built to break
# the promise is seen breaking it. The engines are driven from Node as the launcher runs it (its flags, not its
# script), with the page the target's build makes and the npm packages it installs.
if(target_kind STREQUAL "wasi" AND harnessed_target_unit_tests)
    list(LENGTH launcher length)
    math(EXPR length "${length} - 1")
    list(SUBLIST launcher 0 ${length} node_with_flags)
    set(web ${CMAKE_CURRENT_BINARY_DIR}/target-release/web)
    set(built_tests ${CMAKE_CURRENT_BINARY_DIR}/target-release/tests)
    set(engine_cases
        "keeps_the_promise promise ${program_under_test}"
        "sees_writing writes ${built_tests}/breaks_by_writing.wasm"
        "sees_exit_status exits-3 ${built_tests}/breaks_by_exit_status.wasm"
        "sees_reading reads ${built_tests}/breaks_by_reading.wasm"
        "passes_the_unit_tests passes ${built_tests}/tablecopy_unit_tests.wasm")
    foreach(engine IN ITEMS node chromium firefox jsc gjs wasmer)
        foreach(engine_case IN LISTS engine_cases)
            separate_arguments(engine_case UNIX_COMMAND "${engine_case}")
            list(POP_FRONT engine_case name expected module)
            add_test(NAME wasi_${engine}_${name} COMMAND ${node_with_flags}
                ${CMAKE_CURRENT_SOURCE_DIR}/wasi_engines.mjs ${web}/page ${web}/npm ${engine} ${expected} ${module})
        endforeach()
    endforeach()
endif()
