# x86-64 Linux on musl, static (musl-linux.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "x86-64 Linux on musl, static"
    SYSTEM Linux
    PROCESSOR x86_64
    RUNNER native
    PACKAGES clang libc++-dev musl-dev binutils-x86-64-linux-gnu
    TRIPLET x86_64-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE amd64
    ELF "Advanced Micro Devices X86-64" ELF64 little
    DOWNLOAD x86_64-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
