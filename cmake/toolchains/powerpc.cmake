# Built with Debian's g++-powerpc-linux-gnu; its programs run under qemu-ppc (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for powerpc (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit big-endian PowerPC Linux"
    SYSTEM Linux
    PROCESSOR ppc
    RUNNER qemu-ppc
    PACKAGES g++-powerpc-linux-gnu qemu-user
    TRIPLET powerpc-linux-gnu
    DEBIAN_ARCHITECTURE powerpc
    ELF PowerPC ELF32 big
    DOWNLOAD powerpc-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
