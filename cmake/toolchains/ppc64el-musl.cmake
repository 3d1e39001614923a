# 64-bit little-endian POWER Linux on musl, static (musl-linux.cmake); its programs run under qemu-ppc64le (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit little-endian POWER Linux on musl, static"
    SYSTEM Linux
    PROCESSOR ppc64le
    RUNNER qemu-ppc64le
    PACKAGES clang libc++-dev binutils-powerpc64le-linux-gnu qemu-user
    TRIPLET powerpc64le-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE ppc64el
    ELF PowerPC64 ELF64 little
    DOWNLOAD ppc64le-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
