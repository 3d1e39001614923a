# Built with Debian's g++-mips-linux-gnu; its programs run under qemu-mips (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for mips (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit big-endian MIPS Linux"
    SYSTEM Linux
    PROCESSOR mips
    RUNNER qemu-mips
    PACKAGES g++-mips-linux-gnu qemu-user
    TRIPLET mips-linux-gnu
    DEBIAN_ARCHITECTURE mips
    ELF "MIPS R3000" ELF32 big mips32r2
    DOWNLOAD mips-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
