# The WebAssembly System Interface, which CMake 3.25 does not know: programs are static WebAssembly modules.
include(Platform/Generic)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
