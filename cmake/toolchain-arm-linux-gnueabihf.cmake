# 32-bit ARM Linux (hard-float ABI) with Debian's arm-linux-gnueabihf cross compiler (package
# g++-arm-linux-gnueabihf). The executables are linked statically and run on an x86 host under
# qemu user-mode emulation (package qemu-user), which CMake and ctest use to run the test programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(MARROWVANE_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(MARROWVANE_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARROWVANE_QEMU_ARM})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
