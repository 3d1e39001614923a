# Built with Debian's g++-mipsisa64r6el-linux-gnuabi64; its programs run under qemu-mips64el (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for mips64r6el (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit little-endian MIPS Release 6 Linux"
    SYSTEM Linux
    PROCESSOR mipsisa64r6el
    RUNNER qemu-mips64el
    PACKAGES g++-mipsisa64r6el-linux-gnuabi64 qemu-user
    TRIPLET mipsisa64r6el-linux-gnuabi64
    DEBIAN_ARCHITECTURE mips64r6el
    ELF "MIPS R3000" ELF64 little mips64r6
    DOWNLOAD mips64r6el-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
