# IBM Z Linux (64-bit, big-endian), with Debian's g++-s390x-linux-gnu; programs run under qemu-s390x (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(tablecopy_triplet s390x-linux-gnu)
set(tablecopy_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
