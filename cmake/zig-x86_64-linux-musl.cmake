# Toolchain for cardstow linked fully static against musl, on x86_64 Linux,
# built with zig 0.11 (cmake/zig.cmake): the program and its tests carry the
# C library and libc++, load nothing, and run on any x86_64 Linux kernel,
# this build machine's too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CARDSTOW_ZIG_TARGET x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The program's packaging: a tarball (cmake/install_musl.cmake).
set(CARDSTOW_MUSL ON)
