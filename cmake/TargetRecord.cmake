# A target's record: the first thing in its toolchain file, cmake/toolchains/NAME.cmake, where NAME is the target's
# one name (TABLECOPY_TARGET=NAME cmake --workflow --preset target builds and tests it). Everything else that knows
# of the target takes it from here: its build, CI's list of targets and its packages, the downloads, the package
# check's architecture (cmake/targets.cmake prints the records).
#
#   tablecopy_target(
#       SUMMARY text              what it is, for people
#       SYSTEM name               CMAKE_SYSTEM_NAME: Linux, Windows, WASI or Generic-ELF
#       PROCESSOR name            CMAKE_SYSTEM_PROCESSOR
#       RUNNER how                how its programs run here: native, qemu-<name> (qemu-user), wine, node or board
#                                 (tablecopy_runner_kind)
#       PACKAGES package...       the Debian packages that build it and run its programs here
#       [TRIPLET triplet]         the prefix of Debian's cross tools for it: its compiler's (debian-cross-linux.cmake),
#                                 or its binutils' (musl-linux.cmake)
#       [BOARD machine]           QEMU's machine that runs a bare board's programs (arm-none-eabi-board.cmake)
#       [C_LIBRARY name]          its C library, where the audits need to know: glibc (Linux's default) or musl
#       [DEBIAN_ARCHITECTURE a]   the Debian architecture of its programs
#       [DEBIAN_RELEASE]          that architecture is one of Debian's release architectures: the release has a
#                                 .deb (and its -dbgsym) for it
#       [ELF machine class endian [flag]]   how `readelf -h` tells its programs: Machine, Class, "little" or "big",
#                                 and a word its Flags hold
#       [DOWNLOAD system]         its download in a release: tablecopy-VERSION-SYSTEM
#       [HOST_HARNESS]            the end-to-end harness cannot be built for it: its build has a build for this
#                                 machine make the harness, to run on its program (tests/harness/host_harness.cmake)
#       [UNIT_TESTS]              with HOST_HARNESS, its unit tests can still be built for it, and run as its programs
#       [HARNESS_TOOLCHAIN target])   with HOST_HARNESS, the harness is built by that target's toolchain file, not
#                                 this machine's compiler: a program of another ABI that runs natively (i686's) is
#                                 held by a filter of its own ABI, as the kernel applies it to the harness too
#
# Read with TABLECOPY_READING_RECORDS set, the toolchain file ends after its record, before it looks for any tool.
# Then the toolchain file names its runner with tablecopy_runner, which only the tests need.
macro(tablecopy_target)
    cmake_parse_arguments(tablecopy_target "DEBIAN_RELEASE;HOST_HARNESS;UNIT_TESTS"
        "SUMMARY;SYSTEM;PROCESSOR;RUNNER;TRIPLET;BOARD;C_LIBRARY;DEBIAN_ARCHITECTURE;DOWNLOAD;HARNESS_TOOLCHAIN"
        "PACKAGES;ELF" ${ARGN})
    if(NOT tablecopy_target_C_LIBRARY AND tablecopy_target_SYSTEM STREQUAL "Linux")
        set(tablecopy_target_C_LIBRARY glibc)
    endif()
    get_filename_component(tablecopy_target_NAME "${CMAKE_CURRENT_LIST_FILE}" NAME_WE)
    if(TABLECOPY_READING_RECORDS)
        return() # from the toolchain file: a macro's return leaves the scope it was called from
    endif()
    set(CMAKE_SYSTEM_NAME ${tablecopy_target_SYSTEM})
    set(CMAKE_SYSTEM_PROCESSOR ${tablecopy_target_PROCESSOR})
endmacro()

# tablecopy_runner(FOUND COMMAND...): the emulator that runs the target's programs here, as CMake's
# CROSSCOMPILING_EMULATOR, when the find result FOUND names it; else tablecopy_runner_missing names FOUND, and only a
# build with tests fails for it (tests/harness/harness.cmake), so that the program alone builds without it.
macro(tablecopy_runner found)
    if(${found})
        set(CMAKE_CROSSCOMPILING_EMULATOR ${ARGN})
        unset(tablecopy_runner_missing)
    else()
        set(tablecopy_runner_missing ${found})
    endif()
endmacro()

# tablecopy_runner_kind(RUNNER RESULT): the kind of the runner RUNNER, as a record names it, in the one vocabulary
# of runners that the tests and CI read: native (a process of this machine's), qemu (qemu-NAME: under qemu-user's
# emulator NAME), wine, node (a WebAssembly module under Node and the other JavaScript engines) or board (a bare board
# under qemu-system-arm, through its runner script); empty for any other word. A build without a record runs its
# programs as they are: native.
function(tablecopy_runner_kind runner result)
    set(kind "")
    if(runner MATCHES "^(native|wine|node|board)$")
        set(kind ${runner})
    elseif(runner MATCHES "^qemu-[a-z0-9_]+$")
        set(kind qemu)
    endif()
    set(${result} ${kind} PARENT_SCOPE)
endfunction()

# The packages of each kind of runner, among a record's PACKAGES: what only running the programs here needs (for
# WebAssembly, Node and the other engines it runs under).
set(tablecopy_runner_packages qemu-user qemu-system-arm gdb-multiarch wine wine64 nodejs chromium firefox-esr
    libjavascriptcoregtk-4.0-bin gjs)

# tablecopy_require(WHAT FOUND...): fails unless every find result FOUND names what it looks for, saying what the
# build needs (WHAT) and the record's packages that build it (not those that run its programs).
function(tablecopy_require what)
    foreach(found IN LISTS ARGN)
        if(NOT ${found})
            set(packages ${tablecopy_target_PACKAGES})
            list(REMOVE_ITEM packages ${tablecopy_runner_packages})
            list(JOIN packages " " packages)
            set(runners ${tablecopy_target_PACKAGES})
            string(REPLACE ";" "|" regex "${tablecopy_runner_packages}")
            list(FILTER runners INCLUDE REGEX "^(${regex})$")
            set(tests "")
            if(runners)
                list(JOIN runners " " runners)
                set(tests " (its tests run its programs under ${tablecopy_target_RUNNER}, too: apt-get install ${runners})")
            endif()
            message(FATAL_ERROR "The ${tablecopy_target_NAME} build needs ${what}, which is not installed here: "
                "apt-get install ${packages}${tests}")
        endif()
    endforeach()
endfunction()

# tablecopy_binutils(PREFIX): the binary tools the target's programs and downloads pass through, PREFIX followed by
# strip, objcopy, nm, objdump, ar and ranlib: named by the toolchain file, so that a download's bytes depend on the
# sources alone. CMake would take the first of its candidates installed here, which for clang is LLVM's unversioned
# tools wherever the llvm package is installed, and LLVM's strip orders the section names otherwise than binutils'.
function(tablecopy_binutils prefix)
    set(found "")
    foreach(tool IN ITEMS strip objcopy nm objdump ar ranlib)
        string(TOUPPER ${tool} variable)
        find_program(CMAKE_${variable} ${prefix}${tool})
        list(APPEND found CMAKE_${variable})
    endforeach()
    tablecopy_require("its binary tools, ${prefix}strip and the rest" ${found})
endfunction()

# tablecopy_require_runner(WHO): fails when the runner the record names is missing here, for WHO needs it (the
# tests), naming the record's packages that run its programs.
function(tablecopy_require_runner who)
    if(tablecopy_runner_missing)
        string(REPLACE ";" "|" regex "${tablecopy_runner_packages}")
        set(packages ${tablecopy_target_PACKAGES})
        list(FILTER packages INCLUDE REGEX "^(${regex})$")
        list(JOIN packages " " packages)
        message(FATAL_ERROR "${who} run the ${tablecopy_target_NAME} programs under ${tablecopy_target_RUNNER}, "
            "which is not installed here: apt-get install ${packages}; or configure with "
            "-DTABLECOPY_BUILD_TESTS=OFF to build the program alone")
    endif()
endfunction()

# tablecopy_build_for_target(): before project(), where TABLECOPY_TARGET names a target (the target preset takes it
# from the environment), makes this build its toolchain file's.
function(tablecopy_build_for_target)
    set(TABLECOPY_TARGET "" CACHE STRING "The target to build for, by name (cmake -P cmake/targets.cmake lists them)")
    if(NOT TABLECOPY_TARGET)
        # A toolchain file of this project's given as it is (--toolchain), as relative paths to it are taken.
        foreach(file IN ITEMS ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_BINARY_DIR}/${CMAKE_TOOLCHAIN_FILE}
                ${CMAKE_SOURCE_DIR}/${CMAKE_TOOLCHAIN_FILE})
            get_filename_component(file ${file} ABSOLUTE)
            if(CMAKE_TOOLCHAIN_FILE AND EXISTS ${file} AND file MATCHES "^${CMAKE_CURRENT_FUNCTION_LIST_DIR}/toolchains/")
                tablecopy_read_toolchain(${file})
                break()
            endif()
        endforeach()
        return()
    endif()
    set(toolchain_file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/toolchains/${TABLECOPY_TARGET}.cmake)
    set(TABLECOPY_READING_RECORDS ON)
    unset(tablecopy_target_NAME)
    if(EXISTS ${toolchain_file})
        include(${toolchain_file})
    endif()
    if(NOT tablecopy_target_NAME STREQUAL TABLECOPY_TARGET)
        message(FATAL_ERROR "No target is named \"${TABLECOPY_TARGET}\": cmake -P cmake/targets.cmake lists them")
    endif()
    set(CMAKE_TOOLCHAIN_FILE ${toolchain_file} PARENT_SCOPE)
    tablecopy_read_toolchain(${toolchain_file})
endfunction()

# tablecopy_read_toolchain(FILE): the toolchain file read once before project(), in a scope of its own, where what
# it needs and lacks stops configure at its own message: read by project(), it would go on to report the compiler
# and build tool it could not set up.
function(tablecopy_read_toolchain file)
    unset(TABLECOPY_READING_RECORDS)
    include(${file})
endfunction()
