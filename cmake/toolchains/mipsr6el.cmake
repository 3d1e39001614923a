# Built with Debian's g++-mipsisa32r6el-linux-gnu; its programs run under qemu-mipsel (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for mipsr6el (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit little-endian MIPS Release 6 Linux"
    SYSTEM Linux
    PROCESSOR mipsisa32r6el
    RUNNER qemu-mipsel
    PACKAGES g++-mipsisa32r6el-linux-gnu qemu-user
    TRIPLET mipsisa32r6el-linux-gnu
    DEBIAN_ARCHITECTURE mipsr6el
    ELF "MIPS R3000" ELF32 little mips32r6
    DOWNLOAD mipsr6el-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
