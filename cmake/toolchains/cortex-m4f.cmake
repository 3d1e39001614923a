# A bare Cortex-M4F board with no operating system: QEMU's mps2-an386, hard float on the M4's single-precision FPU
# (picolibc's thumb/v7e-m+fp/hard multilib).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "A bare Cortex-M4F board, hard float (QEMU's mps2-an386)"
    SYSTEM Generic-ELF
    PROCESSOR cortex-m4
    RUNNER board
    PACKAGES gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc qemu-system-arm gdb-multiarch
    TRIPLET arm-none-eabi
    BOARD mps2-an386
    ELF ARM ELF32 little hard-float
    HOST_HARNESS UNIT_TESTS)
set(tablecopy_board_flags "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi-board.cmake)
