# Shared part of the mingw-w64 cross toolchains. The including file sets
# FLURVANE_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
#
# The posix thread model gives the full C++ standard library (threads,
# mutexes); everything is linked statically so Flurvane.scr needs no DLL
# beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${FLURVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLURVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FLURVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FLURVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Wine runs the cross-built programs when CMake or a test needs to.
find_program(FLURVANE_WINE wine)
if(FLURVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FLURVANE_WINE})
endif()
