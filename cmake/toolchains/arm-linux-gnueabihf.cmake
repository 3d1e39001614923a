# 32-bit Arm Linux, ARMv7 with hardware floating point (Debian's armhf), with Debian's g++-arm-linux-gnueabihf;
# programs run under qemu-arm (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(tablecopy_triplet arm-linux-gnueabihf)
set(tablecopy_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
