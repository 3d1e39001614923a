# 64-bit Arm Linux built by clang++ and linked by lld, against the libraries of Debian's aarch64 cross toolchain
# (g++-aarch64-linux-gnu's libstdc++ and libc6-dev-arm64-cross, which clang finds for its --target); its programs
# run under qemu-aarch64 (qemu-user). It ships nothing: the aarch64 target's g++ build makes that download and
# package.
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit Arm Linux, built by clang++ and lld"
    SYSTEM Linux
    PROCESSOR aarch64
    RUNNER qemu-aarch64
    PACKAGES clang lld g++-aarch64-linux-gnu qemu-user
    TRIPLET aarch64-linux-gnu
    ELF AArch64 ELF64 little)
# The cross toolchain's libraries, binutils and emulator, as for the g++ targets; then clang in place of its g++.
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
find_program(TABLECOPY_CLANG NAMES clang clang-14)
find_program(TABLECOPY_CLANGXX NAMES clang++ clang++-14)
find_program(TABLECOPY_LLD NAMES ld.lld ld.lld-14)
tablecopy_require("clang++ and lld" TABLECOPY_CLANG TABLECOPY_CLANGXX TABLECOPY_LLD)
foreach(language IN ITEMS C CXX)
    set(CMAKE_${language}_COMPILER_TARGET ${tablecopy_target_TRIPLET})
endforeach()
set(CMAKE_C_COMPILER ${TABLECOPY_CLANG}) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${TABLECOPY_CLANGXX})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
