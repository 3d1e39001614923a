# Shared by the toolchain files of Linux on musl, after their record: static programs built by clang++ with libc++'s
# headers against Debian's musl for the record's architecture (this machine's own: the installed musl-dev; another's:
# Debian's musl-dev of that architecture, fetched into the build tree by cmake/DebianPackages.cmake, never installed
# here), linked by binutils' ld for the record's triplet, which writes the package-metadata note (lld 14 cannot). The
# program uses only header-only parts of the C++ library, so no C++ runtime library is linked: the link is musl's
# crt1.o and crti.o, the objects, musl's libc.a and crtn.o. The record's qemu-user emulator runs what it builds.
include(${CMAKE_CURRENT_LIST_DIR}/../DebianPackages.cmake)
find_program(TABLECOPY_CLANG NAMES clang++ clang++-14)
find_path(TABLECOPY_LIBCXX_INCLUDE_DIR __config PATHS /usr/include/c++/v1 /usr/lib/llvm-14/include/c++/v1 NO_DEFAULT_PATH)
find_program(TABLECOPY_MUSL_LD ${tablecopy_target_TRIPLET}-ld.bfd)
tablecopy_require("clang++, libc++'s headers and binutils' linker" TABLECOPY_CLANG TABLECOPY_LIBCXX_INCLUDE_DIR
    TABLECOPY_MUSL_LD)
tablecopy_binutils(${tablecopy_target_TRIPLET}-)

# Debian's musl for the record's architecture: its files, under the directory its triplet names. Found once, and
# handed to the test builds CMake makes of this toolchain (try_compile), which would fetch it again.
if(NOT DEFINED TABLECOPY_MUSL_LIBC)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host_architecture
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(tablecopy_target_DEBIAN_ARCHITECTURE STREQUAL host_architecture)
        execute_process(COMMAND dpkg-query -L musl-dev:${host_architecture} OUTPUT_VARIABLE musl_files ERROR_QUIET)
        string(REGEX MATCH "(^|\n)(/usr/lib/[^/\n]+/libc\\.a)\n" _ "${musl_files}")
        set(TABLECOPY_MUSL_LIBC ${CMAKE_MATCH_2})
        tablecopy_require("musl" TABLECOPY_MUSL_LIBC)
    else()
        tablecopy_unpack_debian_packages(${tablecopy_target_DEBIAN_ARCHITECTURE} musl_root musl-dev)
        if(NOT musl_root)
            message(FATAL_ERROR "The ${tablecopy_target_NAME} build needs Debian's musl-dev for "
                "${tablecopy_target_DEBIAN_ARCHITECTURE}, fetched into the build tree: ${musl_root_ERROR}")
        endif()
        file(GLOB TABLECOPY_MUSL_LIBC ${musl_root}/usr/lib/*/libc.a)
    endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TABLECOPY_MUSL_LIBC)
get_filename_component(tablecopy_musl_library_dir ${TABLECOPY_MUSL_LIBC} DIRECTORY)
get_filename_component(tablecopy_musl_triplet ${tablecopy_musl_library_dir} NAME)
get_filename_component(tablecopy_musl_include_dir ${tablecopy_musl_library_dir}/../../include/${tablecopy_musl_triplet}
    ABSOLUTE)
# clang's target: the record's processor, as its triplet names it (i686, where musl's directory says i386), and musl's
# system and ABI, as its directory names them (arm-linux-musleabihf, mips64el-linux-musl).
string(REGEX MATCH "^[^-]+" tablecopy_musl_processor ${tablecopy_target_TRIPLET})
string(REGEX MATCH "-.*$" tablecopy_musl_system ${tablecopy_musl_triplet})
set(tablecopy_musl_target ${tablecopy_musl_processor}${tablecopy_musl_system})

set(CMAKE_CXX_COMPILER ${TABLECOPY_CLANG})
set(CMAKE_CXX_COMPILER_TARGET ${tablecopy_musl_target})
# libc++ first, since its C headers wrap musl's; clang's own headers (stddef.h and the like) stay. With no C++
# runtime linked there are no exceptions either.
# A build tree's path may hold spaces: the fetched musl's paths are quoted, as the build's command lines take them.
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -nostdlibinc -isystem \"${TABLECOPY_LIBCXX_INCLUDE_DIR}\" \
-isystem \"${tablecopy_musl_include_dir}\" -D_LIBCPP_HAS_MUSL_LIBC -fno-exceptions")
# Every link here is static and not position-independent, so no code is compiled position-independent either, as
# clang would by default: such code reaches the program's own data through a base register it first sets up. On MIPS
# the code stays as musl's own is, position-independent (-mabicalls): code that is not calls it through stubs the
# linker adds (.pic.exit), and clang will not drop it at all for the N64 ABI.
if(NOT tablecopy_target_PROCESSOR MATCHES "^mips")
    string(APPEND CMAKE_CXX_FLAGS_INIT " -fno-pie")
endif()
# Two segments, not four: the headers and read-only data share the code's (-z noseparate-code), and there is no
# RELRO segment, which a static program that is not position-independent never applies anyway. Each segment costs a
# mapping and a page fault at start; what this trades is that the constants are executable memory.
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> \
--target=${tablecopy_musl_target} --ld-path=${TABLECOPY_MUSL_LD} -Wl,-z,noseparate-code -Wl,-z,norelro -static \
-nostdlib \"${tablecopy_musl_library_dir}/crt1.o\" \"${tablecopy_musl_library_dir}/crti.o\" <OBJECTS> -o <TARGET> \
<LINK_LIBRARIES> \"${TABLECOPY_MUSL_LIBC}\" \"${tablecopy_musl_library_dir}/crtn.o\"")
if(tablecopy_target_RUNNER MATCHES "^qemu-")
    find_program(TABLECOPY_QEMU ${tablecopy_target_RUNNER})
    tablecopy_runner(TABLECOPY_QEMU ${TABLECOPY_QEMU})
endif()
