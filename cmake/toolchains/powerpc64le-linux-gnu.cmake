# 64-bit little-endian POWER Linux (Debian's ppc64el), with Debian's g++-powerpc64le-linux-gnu; programs run under
# qemu-ppc64le (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(tablecopy_triplet powerpc64le-linux-gnu)
set(tablecopy_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
