# Builds the Debian package into a scratch directory and reads it back: the
# programs and manual pages in their places, the runtime libraries as its
# dependencies, nothing of the build or the tests inside, and no error or
# warning from lintian, Debian's package checker.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DDPKG_DEB=... -DLINTIAN=... -P package_test.cmake
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB packages "${WORK_DIR}/lumen_*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no single lumen package (${status}):\n${out}")
endif()

execute_process(COMMAND "${DPKG_DEB}" -c ${packages} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
foreach(path "./usr/bin/LUMEN-3" "./usr/bin/LUMSETUP" "./usr/bin/LUMCHECK" "./usr/share/man/man1/LUMEN-3.1.gz"
             "./usr/share/man/man1/LUMSETUP.1.gz" "./usr/share/man/man1/LUMCHECK.1.gz"
             "./usr/share/doc/lumen/changelog.gz" "./usr/share/doc/lumen/copyright"
             "./usr/share/doc/lumen/examples/board/LUMEN-A.CFG"
             "./usr/share/doc/lumen/examples/broken-board/LUMEN-A.CFG")
  string(FIND "${listing}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${listing}")
  endif()
endforeach()
if(listing MATCHES "_test|gtest|render_screens|CMake")
  message(FATAL_ERROR "the package holds build or test files:\n${listing}")
endif()

execute_process(COMMAND "${DPKG_DEB}" -f ${packages} Package Depends OUTPUT_VARIABLE fields)
if(NOT fields MATCHES "Package: lumen\n" OR NOT fields MATCHES "libc6" OR NOT fields MATCHES "libvterm0")
  message(FATAL_ERROR "the package's name or dependencies are wrong:\n${fields}")
endif()
# LUMCHECK's page is drawn by libansilove: a build with the page needs it.
if(BOARD_PAGE AND NOT fields MATCHES "libansilove1")
  message(FATAL_ERROR "the package lacks libansilove1, which LUMCHECK --html needs:\n${fields}")
endif()
# With the C++ runtime linked in, the package must not ask for it; without,
# it must.
if(CXX_RUNTIME_LINKED_IN AND fields MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "the package asks for the C++ runtime the programs carry:\n${fields}")
elseif(NOT CXX_RUNTIME_LINKED_IN AND NOT fields MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "the package lacks the C++ runtime the programs need:\n${fields}")
endif()

# Every tag of lintian's levels error and warning fails the package; the
# informational ones (hardening hints, spellings in the programs' own
# screen texts) do not.
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is needed to check the package (apt-get install lintian)")
endif()
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning ${packages}
                RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE complaints)
if(NOT status EQUAL 0 OR tags MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian finds fault with the package (${status}):\n${tags}${complaints}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
