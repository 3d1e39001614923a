# 32-bit Arm Linux on musl, soft-float, static (musl-linux.cmake); its programs run under qemu-arm (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit Arm Linux on musl, soft-float, static"
    SYSTEM Linux
    PROCESSOR armv5te
    RUNNER qemu-arm
    PACKAGES clang libc++-dev binutils-arm-linux-gnueabi qemu-user
    TRIPLET arm-linux-gnueabi
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE armel
    ELF ARM ELF32 little soft-float
    DOWNLOAD armel-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
