# Built with Debian's g++-mipsisa32r6-linux-gnu; its programs run under qemu-mips (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for mipsr6 (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit big-endian MIPS Release 6 Linux"
    SYSTEM Linux
    PROCESSOR mipsisa32r6
    RUNNER qemu-mips
    PACKAGES g++-mipsisa32r6-linux-gnu qemu-user
    TRIPLET mipsisa32r6-linux-gnu
    DEBIAN_ARCHITECTURE mipsr6
    ELF "MIPS R3000" ELF32 big mips32r6
    DOWNLOAD mipsr6-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
