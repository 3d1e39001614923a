# Shared by the Linux toolchain files, after their record: Debian's cross compiler for the record's triplet, the
# target's libraries in /usr/<triplet>, and the record's qemu-user emulator (if it names one) to run what it builds,
# with those libraries (only the tests need it).
set(CMAKE_FIND_ROOT_PATH /usr/${tablecopy_target_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TABLECOPY_CROSS_GCC ${tablecopy_target_TRIPLET}-gcc)
find_program(TABLECOPY_CROSS_GXX ${tablecopy_target_TRIPLET}-g++)
tablecopy_require("Debian's cross compiler" TABLECOPY_CROSS_GCC TABLECOPY_CROSS_GXX)
tablecopy_binutils(${tablecopy_target_TRIPLET}-)

set(CMAKE_C_COMPILER ${TABLECOPY_CROSS_GCC}) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${TABLECOPY_CROSS_GXX})
if(tablecopy_target_RUNNER MATCHES "^qemu-")
    find_program(TABLECOPY_QEMU ${tablecopy_target_RUNNER})
    tablecopy_runner(TABLECOPY_QEMU ${TABLECOPY_QEMU} -L /usr/${tablecopy_target_TRIPLET})
endif()
