# Built with Debian's g++-arm-linux-gnueabihf; its programs run under qemu-arm (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (armhf-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit Arm Linux, hard-float ARMv7"
    SYSTEM Linux
    PROCESSOR armv7
    RUNNER qemu-arm
    PACKAGES g++-arm-linux-gnueabihf qemu-user
    TRIPLET arm-linux-gnueabihf
    DEBIAN_ARCHITECTURE armhf
    DEBIAN_RELEASE
    ELF ARM ELF32 little hard-float)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
