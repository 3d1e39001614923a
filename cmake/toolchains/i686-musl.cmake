# 32-bit x86 Linux on musl, static (musl-linux.cmake); its programs run natively, on this x86-64 kernel, and its harness
# is i686's, whose filter is of the same ABI.
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit x86 Linux on musl, static"
    SYSTEM Linux
    PROCESSOR i686
    RUNNER native
    PACKAGES clang libc++-dev g++-i686-linux-gnu
    TRIPLET i686-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE i386
    ELF "Intel 80386" ELF32 little
    DOWNLOAD i686-linux
    HOST_HARNESS
    HARNESS_TOOLCHAIN i686)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
