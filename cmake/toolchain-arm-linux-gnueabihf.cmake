# 32-bit ARM Linux (hard-float ABI) with Debian's cross compiler (package g++-arm-linux-gnueabihf).
# On an x86 host the programs run under qemu user-mode emulation (package qemu-user), which finds
# the ARM C and C++ libraries under /usr/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

find_program(MARROWVANE_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(MARROWVANE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARROWVANE_QEMU_ARM} -L /usr/arm-linux-gnueabihf)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
