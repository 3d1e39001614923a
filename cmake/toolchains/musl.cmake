# x86-64 Linux on musl, static: clang++ with libc++'s headers and musl's headers and libraries, from Debian's
# packages. The program uses only header-only parts of the C++ library, so no C++ runtime library is linked: the
# link is musl's crt1.o and crti.o, the objects, musl's libc.a and crtn.o.
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "x86-64 Linux on musl, static"
    SYSTEM Linux
    PROCESSOR x86_64
    RUNNER native
    PACKAGES clang libc++-dev musl-dev binutils-x86-64-linux-gnu
    C_LIBRARY musl
    DEBIAN_ARCHITECTURE amd64
    ELF "Advanced Micro Devices X86-64" ELF64 little
    DOWNLOAD x86_64-linux
    HOST_HARNESS)

find_program(TABLECOPY_CLANG clang++ clang++-14)
find_path(TABLECOPY_LIBCXX_INCLUDE_DIR __config PATHS /usr/include/c++/v1 /usr/lib/llvm-14/include/c++/v1 NO_DEFAULT_PATH)
find_path(TABLECOPY_MUSL_INCLUDE_DIR stdlib.h PATHS /usr/include/x86_64-linux-musl /usr/lib/musl/include
    NO_DEFAULT_PATH)
find_path(TABLECOPY_MUSL_LIBRARY_DIR NAMES libc.a crt1.o PATHS /usr/lib/x86_64-linux-musl /usr/lib/musl/lib
    NO_DEFAULT_PATH)
find_program(TABLECOPY_MUSL_LD x86_64-linux-gnu-ld.bfd)
tablecopy_require("clang++, libc++'s headers, musl and binutils' linker" TABLECOPY_CLANG TABLECOPY_LIBCXX_INCLUDE_DIR
    TABLECOPY_MUSL_INCLUDE_DIR TABLECOPY_MUSL_LIBRARY_DIR TABLECOPY_MUSL_LD)
tablecopy_binutils(x86_64-linux-gnu-) # binutils', which the compiler's own package brings

set(CMAKE_CXX_COMPILER ${TABLECOPY_CLANG})
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-musl)
# libc++ first, since its C headers wrap musl's; clang's own headers (stddef.h and the like) stay. With no C++
# runtime linked there are no exceptions either.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -nostdlibinc -isystem ${TABLECOPY_LIBCXX_INCLUDE_DIR} \
-isystem ${TABLECOPY_MUSL_INCLUDE_DIR} -D_LIBCPP_HAS_MUSL_LIBC -fno-exceptions")
# Linked by binutils' ld, which writes the package-metadata note (lld 14 cannot). Two segments, not four: the
# headers and read-only data share the code's (-z noseparate-code), and there is no RELRO
# segment, which a static program that is not position-independent never applies anyway. Each segment costs a
# mapping and a page fault at start; what this trades is that the constants are executable memory.
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> --target=x86_64-linux-musl \
--ld-path=${TABLECOPY_MUSL_LD} -Wl,-z,noseparate-code -Wl,-z,norelro -static -nostdlib ${TABLECOPY_MUSL_LIBRARY_DIR}/crt1.o ${TABLECOPY_MUSL_LIBRARY_DIR}/crti.o \
<OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${TABLECOPY_MUSL_LIBRARY_DIR}/libc.a ${TABLECOPY_MUSL_LIBRARY_DIR}/crtn.o")

