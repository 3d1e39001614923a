# 64-bit RISC-V Linux, with Debian's g++-riscv64-linux-gnu; programs run under qemu-riscv64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(tablecopy_triplet riscv64-linux-gnu)
set(tablecopy_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
