# 64-bit Windows (package g++-mingw-w64-x86-64); wine64 (package wine64) runs the programs here.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MARROWVANE_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
