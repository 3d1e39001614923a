# 32-bit little-endian MIPS Linux on musl, static (musl-linux.cmake); its programs run under qemu-mipsel (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit little-endian MIPS Linux on musl, static"
    SYSTEM Linux
    PROCESSOR mipsel
    RUNNER qemu-mipsel
    PACKAGES clang libc++-dev binutils-mipsel-linux-gnu qemu-user
    TRIPLET mipsel-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE mipsel
    ELF "MIPS R3000" ELF32 little mips32r2
    DOWNLOAD mipsel-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
