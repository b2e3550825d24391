# Cross-building for 64-bit ARM Linux (arm64) with Debian's cross compiler;
# the tests run under qemu-user, which the kernel here need not know of: the
# tests start the program through it too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages (nlohmann-json3-dev) serve every architecture from
# /usr/share; nothing that links is looked for as a package.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The program is static; the tests and the game maker load the cross
# compiler's C and C++ libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu)
