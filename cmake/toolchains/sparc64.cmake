# Built with Debian's g++-sparc64-linux-gnu; its programs run under qemu-sparc64 (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for sparc64 (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit SPARC Linux"
    SYSTEM Linux
    PROCESSOR sparc64
    RUNNER qemu-sparc64
    PACKAGES g++-sparc64-linux-gnu qemu-user
    TRIPLET sparc64-linux-gnu
    DEBIAN_ARCHITECTURE sparc64
    ELF "Sparc v9" ELF64 big
    DOWNLOAD sparc64-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
