# Built with Debian's g++-arm-linux-gnueabi; its programs run under qemu-arm (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (armel-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit Arm Linux, soft-float ARMv5"
    SYSTEM Linux
    PROCESSOR armv5te
    RUNNER qemu-arm
    PACKAGES g++-arm-linux-gnueabi qemu-user
    TRIPLET arm-linux-gnueabi
    DEBIAN_ARCHITECTURE armel
    DEBIAN_RELEASE
    ELF ARM ELF32 little soft-float)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
