# The checks of how another platform's programs run here: WebAssembly under each JavaScript engine.

# For WebAssembly, which runs under engines that report what a module did: modules that break the promise, each in
# one way, that every engine must be seen to catch.
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    foreach(way IN ITEMS writing exit_status reading)
        add_executable(breaks_by_${way} runners/breaks_promise.cpp)
        string(TOUPPER ${way} way_macro)
        target_compile_definitions(breaks_by_${way} PRIVATE BREAKS_BY_${way_macro})
        target_link_libraries(breaks_by_${way} PRIVATE tablecopy_options)
    endforeach()
endif()

# A WebAssembly module asks its runtime for nothing but the exit; and under every JavaScript engine, the module
# keeps its promise, the unit tests pass, and each module built to break the promise is seen breaking it. The
# engines are driven from Node as the launcher runs it (its flags, not its script), with the page this build makes
# and the npm packages it installs.
if(runner_kind STREQUAL "node")
    set(node_with_flags ${launcher})
    list(POP_BACK node_with_flags) # the launcher's script
    list(GET launcher 0 node)
    tablecopy_add_check(wasi_imports
        COMMAND ${node} ${CMAKE_CURRENT_SOURCE_DIR}/runners/wasi_imports.mjs ${program_under_test})
    set(web ${PROJECT_BINARY_DIR}/web)
    set(engine_cases
        "keeps_the_promise promise ${program_under_test}"
        "sees_writing writes $<TARGET_FILE:breaks_by_writing>"
        "sees_exit_status exits-3 $<TARGET_FILE:breaks_by_exit_status>"
        "sees_reading reads $<TARGET_FILE:breaks_by_reading>")
    if(TARGET tablecopy_unit_tests)
        list(APPEND engine_cases "passes_the_unit_tests passes $<TARGET_FILE:tablecopy_unit_tests>")
    endif()
    foreach(engine IN ITEMS node chromium firefox jsc gjs wasmer)
        foreach(engine_case IN LISTS engine_cases)
            separate_arguments(engine_case UNIX_COMMAND "${engine_case}")
            list(POP_FRONT engine_case name expected module)
            tablecopy_add_check(wasi_${engine}_${name} COMMAND ${node_with_flags}
                ${CMAKE_CURRENT_SOURCE_DIR}/runners/wasi_engines.mjs ${web}/page ${web}/npm ${engine} ${expected}
                ${module})
        endforeach()
    endforeach()
endif()
