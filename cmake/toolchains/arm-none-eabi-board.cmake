# Shared by the bare Arm board toolchain files, after their record and tablecopy_board_flags (the processor's
# code-generation flags): Debian's gcc-arm-none-eabi with picolibc, for an MPS2 board's memory (flash 4 MiB at 0,
# RAM 4 MiB at 0x20000000). The C library's start-up and exit go through Arm semihosting, so that the board
# receives its command line and hands the exit status back to QEMU. Programs run on the record's emulated BOARD
# through tests/runners/run_on_board.sh (only the tests need it).
find_program(TABLECOPY_ARM_NONE_EABI_GXX arm-none-eabi-g++)
find_file(TABLECOPY_PICOLIBCPP_SPECS picolibcpp.specs PATHS /usr/lib/picolibc/arm-none-eabi NO_DEFAULT_PATH)
find_program(TABLECOPY_QEMU_SYSTEM_ARM qemu-system-arm)
tablecopy_require("arm-none-eabi-g++ and picolibc with its C++ library" TABLECOPY_ARM_NONE_EABI_GXX
    TABLECOPY_PICOLIBCPP_SPECS)
tablecopy_binutils(${tablecopy_target_TRIPLET}-)

set(CMAKE_C_COMPILER arm-none-eabi-gcc) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${TABLECOPY_ARM_NONE_EABI_GXX})
# The compiler cannot link a program before it knows the board's memory: CMake's check compiles only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(board_flags "--specs=${TABLECOPY_PICOLIBCPP_SPECS} --oslib=semihost ${tablecopy_board_flags}")
set(CMAKE_C_FLAGS_INIT "${board_flags}")
set(CMAKE_CXX_FLAGS_INIT "${board_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--crt0=semihost -Wl,--defsym=__flash=0,--defsym=__flash_size=4M \
-Wl,--defsym=__ram=0x20000000,--defsym=__ram_size=4M -Wl,--gc-sections")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
cmake_path(SET board_runner NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../../tests/runners/run_on_board.sh)
tablecopy_runner(TABLECOPY_QEMU_SYSTEM_ARM ${board_runner} ${tablecopy_target_BOARD})
