# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# builds from it: both programs, their manual pages and the demo board.
include(GNUInstallDirs)
set(LUMEN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumen)

install(TARGETS LUMEN-3 LUMSETUP RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/LUMEN-3.1 ${CMAKE_SOURCE_DIR}/man/LUMSETUP.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/board
        DESTINATION ${LUMEN_DOC_DIR}/examples
        PATTERN .gitattributes EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${LUMEN_DOC_DIR})

set(CPACK_PACKAGE_NAME lumen)
set(CPACK_PACKAGE_VENDOR "Vireo Software")
set(CPACK_PACKAGE_VERSION "3.01")
set(CPACK_PACKAGE_CONTACT "Vireo Software <lumen@vireo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logon-screen rotator door for bulletin board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "LUMEN-3 shows callers the next ANSI title screen of a fixed rotation at\n\
each logon, special screens on chosen dates, a picture gallery (Easel) and\n\
the board's supporters list. It runs as a stdio door in the board's Lumen\n\
directory. LUMSETUP is the operator's configuration program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vireo Software <lumen@vireo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries: the versions the binaries need, as
# dpkg-shlibdeps finds them, or else those of the oldest Debian that builds
# this C++20 code.
find_program(LUMEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LUMEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(LUMEN_CXX_RUNTIME_LINKED_IN)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
  endif()
endif()
include(CPack)
