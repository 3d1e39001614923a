# Built with Debian's g++-powerpc64le-linux-gnu; its programs run under qemu-ppc64le (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (ppc64el-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit little-endian POWER Linux"
    SYSTEM Linux
    PROCESSOR ppc64le
    RUNNER qemu-ppc64le
    PACKAGES g++-powerpc64le-linux-gnu qemu-user
    TRIPLET powerpc64le-linux-gnu
    DEBIAN_ARCHITECTURE ppc64el
    DEBIAN_RELEASE
    ELF PowerPC64 ELF64 little)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
