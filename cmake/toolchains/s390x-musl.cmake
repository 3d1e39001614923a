# IBM Z Linux (64-bit, big-endian) on musl, static (musl-linux.cmake); its programs run under qemu-s390x (qemu-user).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "IBM Z Linux (64-bit, big-endian) on musl, static"
    SYSTEM Linux
    PROCESSOR s390x
    RUNNER qemu-s390x
    PACKAGES clang libc++-dev binutils-s390x-linux-gnu qemu-user
    TRIPLET s390x-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE s390x
    ELF "IBM S/390" ELF64 big
    DOWNLOAD s390x-linux
    HOST_HARNESS)
include(${CMAKE_CURRENT_LIST_DIR}/musl-linux.cmake)
