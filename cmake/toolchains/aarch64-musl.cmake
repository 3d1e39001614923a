# 64-bit Arm Linux on musl, static (musl-linux.cmake); its programs run under qemu-aarch64 (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit Arm Linux on musl, static"
    SYSTEM Linux
    PROCESSOR aarch64
    RUNNER qemu-aarch64
    PACKAGES clang libc++-dev binutils-aarch64-linux-gnu qemu-user
    TRIPLET aarch64-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE arm64
    ELF AArch64 ELF64 little
    DOWNLOAD aarch64-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
