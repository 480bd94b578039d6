# Windows with Debian's MinGW-w64 cross compilers, for the target triple that the including
# toolchain file sets in MARROWVANE_MINGW_TRIPLE; the posix thread model is preferred. The
# runtime libraries are linked statically, so the .exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)

find_program(MARROWVANE_MINGW_CXX NAMES ${MARROWVANE_MINGW_TRIPLE}-g++-posix ${MARROWVANE_MINGW_TRIPLE}-g++)
find_program(MARROWVANE_MINGW_CC NAMES ${MARROWVANE_MINGW_TRIPLE}-gcc-posix ${MARROWVANE_MINGW_TRIPLE}-gcc)
set(CMAKE_C_COMPILER ${MARROWVANE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${MARROWVANE_MINGW_CXX})
set(CMAKE_RC_COMPILER ${MARROWVANE_MINGW_TRIPLE}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${MARROWVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
