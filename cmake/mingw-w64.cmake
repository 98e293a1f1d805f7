# Shared part of the Windows cross builds with Debian's mingw-w64 toolchains
# (packages g++-mingw-w64-x86-64-posix and g++-mingw-w64-i686-posix). The
# toolchain files of the two targets set ZORVIK_MINGW_TARGET and include this.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZORVIK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORVIK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORVIK_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZORVIK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime libraries (libgcc, libstdc++, winpthread) are linked in, so the
# programs run on any Windows, or under wine, without DLLs of the toolchain.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
