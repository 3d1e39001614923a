# Built with Debian's g++-aarch64-linux-gnu; its programs run under qemu-aarch64 (qemu-user).
# It makes the Debian packages; the download, a static program, is musl's (aarch64-musl.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit Arm Linux"
    SYSTEM Linux
    PROCESSOR aarch64
    RUNNER qemu-aarch64
    PACKAGES g++-aarch64-linux-gnu qemu-user
    TRIPLET aarch64-linux-gnu
    DEBIAN_ARCHITECTURE arm64
    DEBIAN_RELEASE
    ELF AArch64 ELF64 little)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
