# Built with Debian's g++-i686-linux-gnu; an x86-64 kernel runs its programs itself.
# It makes the Debian packages; the download, a static program, is musl's (i686-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "32-bit x86 Linux"
    SYSTEM Linux
    PROCESSOR i686
    RUNNER native
    PACKAGES g++-i686-linux-gnu
    TRIPLET i686-linux-gnu
    DEBIAN_ARCHITECTURE i386
    DEBIAN_RELEASE
    ELF "Intel 80386" ELF32 little)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
