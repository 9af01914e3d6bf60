# Read after CMake's rules for Apple's clang (CMAKE_USER_MAKE_RULES_OVERRIDE,
# set by cmake/zig-macos.cmake): zig refuses the linker's -v, which those
# rules pass when they look for the compiler's ABI, so that check would fail.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")
