# Shared by the Linux toolchain files: Debian's cross compiler for the triplet they name, the target's libraries
# in /usr/<triplet>, and qemu-user (when they name it) to run what it builds, with those libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_FIND_ROOT_PATH /usr/${tablecopy_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TABLECOPY_CROSS_GCC ${tablecopy_triplet}-gcc)
find_program(TABLECOPY_CROSS_GXX ${tablecopy_triplet}-g++)
set(parts TABLECOPY_CROSS_GCC TABLECOPY_CROSS_GXX)
set(packages g++-${tablecopy_triplet})
if(tablecopy_qemu)
    find_program(TABLECOPY_QEMU ${tablecopy_qemu})
    list(APPEND parts TABLECOPY_QEMU)
    list(APPEND packages qemu-user)
endif()
foreach(part IN LISTS parts)
    if(NOT ${part})
        list(JOIN packages " " packages)
        message(FATAL_ERROR "The ${tablecopy_triplet} build needs Debian's cross compiler (and qemu-user to run "
            "its programs), which ${part} names: install them with 'apt-get install ${packages}'")
    endif()
endforeach()

set(CMAKE_C_COMPILER ${TABLECOPY_CROSS_GCC}) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${TABLECOPY_CROSS_GXX})
if(tablecopy_qemu)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLECOPY_QEMU} -L /usr/${tablecopy_triplet})
endif()
