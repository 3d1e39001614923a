# 32-bit x86 Linux, with Debian's g++-i686-linux-gnu; an x86-64 kernel runs its programs itself.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tablecopy_triplet i686-linux-gnu)
set(tablecopy_debian_architecture i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
