# Cross build for 64-bit Arm Linux (a Raspberry Pi 4 or 5 and the like) with
# Debian's crossbuild-essential-arm64 and the :arm64 libraries of multiarch
# (scripts/packages/arm64.txt, `scripts/setup.sh arm64`).
#
# The project's own flags (cmake/FlurvaneFlags.cmake: -ffp-contract=off,
# no fast-math) apply unchanged: GCC for arm64 would otherwise fuse a * b + c
# into one fmadd, which rounds once where the model rounds twice.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FLURVANE_CROSS_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${FLURVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FLURVANE_CROSS_TRIPLE}-g++)

# Headers and libraries from the arm64 side only; programs (wayland-scanner,
# Qt's moc and uic) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${FLURVANE_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${FLURVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake /usr/include/x86_64-linux-gnu)

# pkg-config's cross wrapper reads the arm64 .pc files.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${FLURVANE_CROSS_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for arm64")

# Qt's build tools (moc, uic, rcc) are this machine's.
set(QT_HOST_PATH /usr CACHE PATH "where Qt's host tools live")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "the host Qt's CMake files")

# Debian's qemu-user runs the arm64 programs (the tests, gtest's discovery)
# with the multiarch libraries: the arm64 loader and libraries live under /
# beside this machine's own (/lib/ld-linux-aarch64.so.1,
# /usr/lib/aarch64-linux-gnu), so no arm64 root is needed.
find_program(FLURVANE_QEMU_AARCH64 qemu-aarch64)
if(FLURVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FLURVANE_QEMU_AARCH64};-L;/)
endif()
