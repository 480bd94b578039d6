# 64-bit Windows with Debian's MinGW-w64 cross compiler (package g++-mingw-w64-x86-64), preferring
# its posix thread model. The runtime libraries are linked statically, so the .exe needs no DLL
# beside it; wine (package wine64), where present, runs the programs that CMake and ctest start.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(MARROWVANE_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(MARROWVANE_MINGW_CC NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc)
set(CMAKE_C_COMPILER ${MARROWVANE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${MARROWVANE_MINGW_CXX})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(MARROWVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(MARROWVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARROWVANE_WINE})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
