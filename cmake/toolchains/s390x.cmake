# Built with Debian's g++-s390x-linux-gnu; its programs run under qemu-s390x (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (s390x-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "IBM Z Linux (64-bit, big-endian)"
    SYSTEM Linux
    PROCESSOR s390x
    RUNNER qemu-s390x
    PACKAGES g++-s390x-linux-gnu qemu-user
    TRIPLET s390x-linux-gnu
    DEBIAN_ARCHITECTURE s390x
    DEBIAN_RELEASE
    ELF "IBM S/390" ELF64 big)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
