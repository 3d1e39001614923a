# Built with Debian's g++-riscv64-linux-gnu; its programs run under qemu-riscv64 (qemu-user).
# Its download is glibc's static program: Debian 12 has no musl for riscv64 (no musl-dev in its archive).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit RISC-V Linux"
    SYSTEM Linux
    PROCESSOR riscv64
    RUNNER qemu-riscv64
    PACKAGES g++-riscv64-linux-gnu qemu-user
    TRIPLET riscv64-linux-gnu
    DEBIAN_ARCHITECTURE riscv64
    ELF RISC-V ELF64 little
    DOWNLOAD riscv64-linux)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
