# Toolchain for cardstow on macOS, cross-built with zig 0.11
# (cmake/zig.cmake), which carries macOS's C library headers and stubs and
# links its own libc++ in. CARDSTOW_MACOS_ARCH chooses the processor: arm64
# (Apple silicon) or x86_64 (Intel). The result is built and linked only:
# no Mach-O program runs on the build machine.
set(CMAKE_SYSTEM_NAME Darwin)
set(CARDSTOW_MACOS_ARCH arm64 CACHE STRING
  "The Mac's processor: arm64 (Apple silicon) or x86_64 (Intel)")
set_property(CACHE CARDSTOW_MACOS_ARCH PROPERTY STRINGS arm64 x86_64)
if(CARDSTOW_MACOS_ARCH STREQUAL "arm64")
  set(CARDSTOW_ZIG_TARGET aarch64-macos)
elseif(CARDSTOW_MACOS_ARCH STREQUAL "x86_64")
  set(CARDSTOW_ZIG_TARGET x86_64-macos)
else()
  message(FATAL_ERROR "CARDSTOW_MACOS_ARCH is \"${CARDSTOW_MACOS_ARCH}\": "
    "arm64 or x86_64")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CARDSTOW_MACOS_ARCH})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARDSTOW_MACOS_ARCH)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig_darwin_rules.cmake)
