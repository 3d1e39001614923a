# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64); programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix) # for GoogleTest, whose project enables C too
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 one lacks.
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TABLECOPY_WINE wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# wine's own diagnostics off, so that only the program's output reaches the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${TABLECOPY_WINE})
