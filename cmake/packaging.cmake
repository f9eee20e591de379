# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# builds from it: the three programs, their manual pages (compressed, as
# Debian wants them), the demo boards, and the package's changelog and
# copyright file.
include(GNUInstallDirs)
set(LUMEN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumen)

install(TARGETS LUMEN-3 LUMSETUP RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET LUMCHECK)
  install(TARGETS LUMCHECK RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# gzip -9n: the best compression, and no name or time stamp in the file, so
# the same page always gives the same bytes.
find_program(LUMEN_GZIP gzip REQUIRED)
set(man_pages)
foreach(page LUMEN-3 LUMSETUP LUMCHECK)
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${LUMEN_GZIP} -9nc ${source} > ${compressed}
                     DEPENDS ${source} VERBATIM)
  list(APPEND man_pages ${compressed})
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
                   COMMAND ${LUMEN_GZIP} -9nc ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${man_pages} ${changelog})

install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/board ${CMAKE_SOURCE_DIR}/examples/broken-board
                  ${CMAKE_SOURCE_DIR}/examples/terminals
        DESTINATION ${LUMEN_DOC_DIR}/examples
        PATTERN .gitattributes EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${changelog} ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${LUMEN_DOC_DIR})
if(LUMEN_PROGRAMS_STATIC)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME lumen)
endif()

set(CPACK_PACKAGE_NAME lumen)
set(CPACK_PACKAGE_VENDOR "Vireo Software")
set(CPACK_PACKAGE_VERSION "3.01")
set(CPACK_PACKAGE_CONTACT "Vireo Software <lumen@vireo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logon-screen rotator door for bulletin board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "LUMEN-3 shows callers the next ANSI title screen of a fixed rotation at\n\
each logon, special screens on chosen dates, a picture gallery (Easel) and\n\
the board's supporters list. It runs as a stdio door in the board's Lumen\n\
directory. LUMSETUP is the operator's configuration program, and LUMCHECK\n\
checks a board for every fault its callers would meet.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vireo Software <lumen@vireo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries, and libvterm and libansilove (the page)
# for LUMCHECK: the versions the binaries need, as dpkg-shlibdeps finds
# them, or else those of the oldest Debian that builds this C++20 code.
find_program(LUMEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LUMEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # LUMCHECK loads libansilove only to draw a page, so dpkg-shlibdeps,
  # which reads what a program asks for at start, does not see it.
  if(LUMEN_BOARD_PAGE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libansilove1 (>= 1.2.8)")
  endif()
else()
  set(lumen_checker_depends "libvterm0 (>= 0.1.4)")
  if(LUMEN_BOARD_PAGE)
    string(APPEND lumen_checker_depends ", libansilove1 (>= 1.2.8)")
  endif()
  if(LUMEN_CXX_RUNTIME_LINKED_IN)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), ${lumen_checker_depends}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11), ${lumen_checker_depends}")
  endif()
endif()
include(CPack)
