# 64-bit little-endian MIPS Linux (Debian's mips64el), with Debian's g++-mips64el-linux-gnuabi64; programs run under
# qemu-mips64el (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(tablecopy_triplet mips64el-linux-gnuabi64)
set(tablecopy_qemu qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
