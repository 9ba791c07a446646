# Cross-compiles for 64-bit Windows with Debian's clang, as a second
# compiler: mingw-w64's headers, C runtime and libstdc++ (win32 thread
# model), linked by lld.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(CMAKE_CXX_COMPILER NAMES clang++ REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-windows-gnu)
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres REQUIRED)

# clang does not find Debian's GCC for mingw-w64, whose folder is named after
# its thread model ("12-win32"), so its libstdc++ is named here.
file(GLOB gcc_folders /usr/lib/gcc/x86_64-w64-mingw32/*-win32)
if(NOT gcc_folders)
  message(FATAL_ERROR "no mingw-w64 GCC with the win32 thread model in /usr/lib/gcc")
endif()
list(GET gcc_folders 0 gcc)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${gcc}/include/c++ -isystem ${gcc}/include/c++/x86_64-w64-mingw32 -isystem ${gcc}/include/c++/backward")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -L${gcc}")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
