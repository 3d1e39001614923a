# Built with Debian's g++-powerpc64-linux-gnu; its programs run under qemu-ppc64 (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for ppc64 (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit big-endian POWER Linux"
    SYSTEM Linux
    PROCESSOR ppc64
    RUNNER qemu-ppc64
    PACKAGES g++-powerpc64-linux-gnu qemu-user
    TRIPLET powerpc64-linux-gnu
    DEBIAN_ARCHITECTURE ppc64
    ELF PowerPC64 ELF64 big
    DOWNLOAD ppc64-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
