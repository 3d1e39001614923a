# A bare Cortex-M3 board with no operating system: QEMU's mps2-an385, soft float (the M3 has no FPU).
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "A bare Cortex-M3 board (QEMU's mps2-an385)"
    SYSTEM Generic-ELF
    PROCESSOR cortex-m3
    RUNNER board
    PACKAGES gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc qemu-system-arm gdb-multiarch
    TRIPLET arm-none-eabi
    BOARD mps2-an385
    ELF ARM ELF32 little soft-float
    HOST_HARNESS UNIT_TESTS)
set(tablecopy_board_flags "-mcpu=cortex-m3 -mthumb")
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi-board.cmake)
