# 32-bit x86 Linux with the host's g++ and -m32 (Debian's g++-<version>-multilib, which brings the
# 32-bit C and C++ libraries). The programs run on a 64-bit x86 Linux kernel directly.
# The g++-multilib package would add only the link /usr/include/asm -> x86_64-linux-gnu/asm, but it
# conflicts with every Debian cross compiler (the ARM one among them); -idirafter finds those
# kernel headers, which serve both word sizes, after every other include directory.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
