# Built with Debian's g++-m68k-linux-gnu; its programs run under qemu-m68k (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for m68k (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "Motorola 68000 Linux (32-bit, big-endian)"
    SYSTEM Linux
    PROCESSOR m68k
    RUNNER qemu-m68k
    PACKAGES g++-m68k-linux-gnu qemu-user
    TRIPLET m68k-linux-gnu
    DEBIAN_ARCHITECTURE m68k
    ELF MC68000 ELF32 big
    DOWNLOAD m68k-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
