# Built with Debian's g++-mips64-linux-gnuabi64; its programs run under qemu-mips64 (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for mips64 (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit big-endian MIPS Linux"
    SYSTEM Linux
    PROCESSOR mips64
    RUNNER qemu-mips64
    PACKAGES g++-mips64-linux-gnuabi64 qemu-user
    TRIPLET mips64-linux-gnuabi64
    DEBIAN_ARCHITECTURE mips64
    ELF "MIPS R3000" ELF64 big mips64r2
    DOWNLOAD mips64-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
