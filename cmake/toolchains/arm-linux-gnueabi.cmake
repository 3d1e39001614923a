# 32-bit Arm Linux, ARMv5 with software floating point (Debian's armel), with Debian's g++-arm-linux-gnueabi; programs
# run under qemu-arm (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(tablecopy_triplet arm-linux-gnueabi)
set(tablecopy_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
