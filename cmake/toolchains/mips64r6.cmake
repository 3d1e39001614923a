# Built with Debian's g++-mipsisa64r6-linux-gnuabi64; its programs run under qemu-mips64 (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for mips64r6 (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit big-endian MIPS Release 6 Linux"
    SYSTEM Linux
    PROCESSOR mipsisa64r6
    RUNNER qemu-mips64
    PACKAGES g++-mipsisa64r6-linux-gnuabi64 qemu-user
    TRIPLET mipsisa64r6-linux-gnuabi64
    DEBIAN_ARCHITECTURE mips64r6
    ELF "MIPS R3000" ELF64 big mips64r6
    DOWNLOAD mips64r6-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
