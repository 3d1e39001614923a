# 64-bit Arm Linux, with Debian's g++-aarch64-linux-gnu; programs run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tablecopy_triplet aarch64-linux-gnu)
set(tablecopy_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
