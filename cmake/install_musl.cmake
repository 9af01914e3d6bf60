# Installation layout and the tarball of the static build against musl
# (cmake/zig-x86_64-linux-musl.cmake). Install components:
#   program  bin/cardstow, for `cmake --install` with the manual page
#            (component manual, man/CMakeLists.txt), as every build has;
#   tarball  the tarball's one folder: cardstow, cardstow.1, README.md,
#            LICENSE and NOTICES.txt (packaging/musl/NOTICES.txt: the
#            notices of musl, libc++, libc++abi, libunwind, compiler-rt and
#            utf8proc, which are linked in); left out of `cmake --install`.
# `cpack -G TGZ` in the build tree makes
# cardstow-<version>-x86_64-linux-musl.tar.gz from the tarball component,
# the program stripped; with SOURCE_DATE_EPOCH set, its dates are that date.
include(GNUInstallDirs)

install(TARGETS cardstow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT program)
install(TARGETS cardstow RUNTIME DESTINATION .
  COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES man/cardstow.1 README.md LICENSE packaging/musl/NOTICES.txt
  DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR TGZ)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};tarball;/")
set(CPACK_PACKAGE_NAME cardstow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The cardstow developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "console questionnaire that stores a character sheet as a text record")
set(CPACK_SYSTEM_NAME x86_64-linux-musl)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
