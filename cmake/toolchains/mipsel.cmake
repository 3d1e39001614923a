# Built with Debian's g++-mipsel-linux-gnu; its programs run under qemu-mipsel (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (mipsel-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit little-endian MIPS Linux"
    SYSTEM Linux
    PROCESSOR mipsel
    RUNNER qemu-mipsel
    PACKAGES g++-mipsel-linux-gnu qemu-user
    TRIPLET mipsel-linux-gnu
    DEBIAN_ARCHITECTURE mipsel
    DEBIAN_RELEASE
    ELF "MIPS R3000" ELF32 little mips32r2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
