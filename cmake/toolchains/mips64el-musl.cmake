# 64-bit little-endian MIPS Linux on musl, static (musl-linux.cmake); its programs run under qemu-mips64el (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit little-endian MIPS Linux on musl, static"
    SYSTEM Linux
    PROCESSOR mips64el
    RUNNER qemu-mips64el
    PACKAGES clang libc++-dev binutils-mips64el-linux-gnuabi64 qemu-user
    TRIPLET mips64el-linux-gnuabi64
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE mips64el
    ELF "MIPS R3000" ELF64 little mips64r2
    DOWNLOAD mips64el-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
