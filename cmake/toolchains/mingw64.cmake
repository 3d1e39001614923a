# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64); programs run under wine.
include(${CMAKE_CURRENT_LIST_DIR}/../TargetRecord.cmake)
tablecopy_target(
    SUMMARY "64-bit Windows (MinGW-w64)"
    SYSTEM Windows
    PROCESSOR x86_64
    RUNNER wine
    PACKAGES g++-mingw-w64-x86-64 wine wine64
    TRIPLET x86_64-w64-mingw32
    DOWNLOAD x86_64-windows)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 one lacks.
find_program(TABLECOPY_MINGW_GCC ${tablecopy_target_TRIPLET}-gcc-posix)
find_program(TABLECOPY_MINGW_GXX ${tablecopy_target_TRIPLET}-g++-posix)
find_program(TABLECOPY_MINGW_WINDRES ${tablecopy_target_TRIPLET}-windres)
find_program(TABLECOPY_WINE wine)
tablecopy_require("MinGW-w64's cross compiler" TABLECOPY_MINGW_GCC TABLECOPY_MINGW_GXX TABLECOPY_MINGW_WINDRES)
tablecopy_binutils(${tablecopy_target_TRIPLET}-)

set(CMAKE_C_COMPILER ${TABLECOPY_MINGW_GCC}) # for GoogleTest, whose project enables C too
set(CMAKE_CXX_COMPILER ${TABLECOPY_MINGW_GXX})
set(CMAKE_RC_COMPILER ${TABLECOPY_MINGW_WINDRES})
set(CMAKE_FIND_ROOT_PATH /usr/${tablecopy_target_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# wine's own diagnostics off, so that only the program's output reaches the tests, and a UTF-8 locale, without which
# it cannot open a program whose path has a letter beyond ASCII (the Windows program reads no locale). Its prefix is
# the user's own (WINEPREFIX, else ~/.wine), which the tests set up before any run (tests/harness/harness.cmake).
tablecopy_runner(TABLECOPY_WINE env WINEDEBUG=-all LC_ALL=C.UTF-8 ${TABLECOPY_WINE})
