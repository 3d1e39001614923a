# 32-bit big-endian PowerPC Linux (Debian's powerpc), with Debian's g++-powerpc-linux-gnu; programs run under qemu-ppc
# (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR ppc)
set(tablecopy_triplet powerpc-linux-gnu)
set(tablecopy_qemu qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
