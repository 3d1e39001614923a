# 32-bit Arm Linux on musl, hard-float, static (musl-linux.cmake); its programs run under qemu-arm (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit Arm Linux on musl, hard-float, static"
    SYSTEM Linux
    PROCESSOR armv7
    RUNNER qemu-arm
    PACKAGES clang libc++-dev binutils-arm-linux-gnueabihf qemu-user
    TRIPLET arm-linux-gnueabihf
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE armhf
    ELF ARM ELF32 little hard-float
    DOWNLOAD armhf-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
