# Shared by the Linux toolchain files: Debian's cross compiler for the triplet they name, the target's libraries
# in /usr/<triplet>, and qemu-user (when they name it) to run what it builds, with those libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${tablecopy_triplet}-gcc) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${tablecopy_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${tablecopy_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(tablecopy_qemu)
    find_program(TABLECOPY_QEMU ${tablecopy_qemu} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLECOPY_QEMU} -L /usr/${tablecopy_triplet})
endif()
