# Built with Debian's g++-mips64el-linux-gnuabi64; its programs run under qemu-mips64el (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (mips64el-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit little-endian MIPS Linux"
    SYSTEM Linux
    PROCESSOR mips64el
    RUNNER qemu-mips64el
    PACKAGES g++-mips64el-linux-gnuabi64 qemu-user
    TRIPLET mips64el-linux-gnuabi64
    DEBIAN_ARCHITECTURE mips64el
    DEBIAN_RELEASE
    ELF "MIPS R3000" ELF64 little mips64r2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
