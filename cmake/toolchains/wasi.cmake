# WebAssembly for WASI runtimes, with clang++ 14, Debian's wasi-libc and libc++ for wasm32 (whose paths Debian's
# clang knows for the wasm32-wasi target), linked by wasm-ld, and a page that runs the module in a browser (made
# with npm: web/; Debian's npm, which its packages leave out, since a Node.js from elsewhere brings its own and
# conflicts with Debian's). Programs run under Node's node:wasi through tests/runners/run_wasi.mjs; the tests run the
# module under the other engines too (tests/runners/wasi_engines.mjs).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "WebAssembly for WASI runtimes and browsers"
    SYSTEM WASI
    PROCESSOR wasm32
    RUNNER node
    PACKAGES clang lld llvm-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 nodejs
        chromium firefox-esr libjavascriptcoregtk-4.0-bin gjs
    DOWNLOAD wasm32-wasi
    HOST_HARNESS UNIT_TESTS)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}) # for Platform/WASI.cmake

find_program(TABLECOPY_WASM_CLANG NAMES clang clang-14)
find_program(TABLECOPY_WASM_CLANGXX NAMES clang++ clang++-14)
find_program(TABLECOPY_WASM_LD NAMES wasm-ld wasm-ld-14)
# LLVM 14's binary tools, those of the compiler: binutils' ar writes no symbol index for WebAssembly objects, which
# wasm-ld needs, nor do its nm and objdump read them, which the code audit needs.
tablecopy_binutils(/usr/lib/llvm-14/bin/llvm-)
find_file(TABLECOPY_WASI_LIBC crt1-command.o PATHS /usr/lib/wasm32-wasi NO_DEFAULT_PATH)
find_file(TABLECOPY_WASM_LIBCXX libc++.a PATHS /usr/lib/wasm32-wasi NO_DEFAULT_PATH)
find_file(TABLECOPY_WASM_BUILTINS libclang_rt.builtins-wasm32.a PATHS /usr/lib/llvm-14/lib/clang/14.0.6/lib/wasi
    /usr/lib/llvm-14/lib/clang/14/lib/wasi NO_DEFAULT_PATH)
find_program(TABLECOPY_NODE NAMES node nodejs)
tablecopy_require("clang++, wasm-ld, LLVM's binary tools, wasi-libc, libc++ for wasm32, clang's wasm32 run-time library"
    TABLECOPY_WASM_CLANG TABLECOPY_WASM_CLANGXX TABLECOPY_WASM_LD TABLECOPY_WASI_LIBC TABLECOPY_WASM_LIBCXX
    TABLECOPY_WASM_BUILTINS)

foreach(language IN ITEMS C CXX)
    set(CMAKE_${language}_COMPILER_TARGET wasm32-wasi)
endforeach()
set(CMAKE_C_COMPILER ${TABLECOPY_WASM_CLANG}) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${TABLECOPY_WASM_CLANGXX})
# clang 14 has no WebAssembly exceptions.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=${TABLECOPY_WASM_LD}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Node 18 needs the flag for node:wasi, and every Node warns that WASI is experimental unless told not to.
cmake_path(SET tablecopy_wasi_runner NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../../tests/runners/run_wasi.mjs)
tablecopy_runner(TABLECOPY_NODE ${TABLECOPY_NODE} --experimental-wasi-unstable-preview1 --no-warnings
    ${tablecopy_wasi_runner})
