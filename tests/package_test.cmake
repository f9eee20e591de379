# Builds the Debian package into a scratch directory and reads it back: the
# programs and manual pages in their places, the runtime libraries as its
# dependencies, and nothing of the build or the tests inside.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DDPKG_DEB=... -P package_test.cmake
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
foreach(path "./usr/bin/LUMEN-3" "./usr/bin/LUMSETUP" "./usr/share/man/man1/LUMEN-3.1"
             "./usr/share/man/man1/LUMSETUP.1" "./usr/share/doc/lumen/examples/board/LUMEN-A.CFG")
  string(FIND "${listing}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${listing}")
  endif()
endforeach()
if(listing MATCHES "_test|gtest|render_screens|CMake")
  message(FATAL_ERROR "the package holds build or test files:\n${listing}")
endif()

execute_process(COMMAND "${DPKG_DEB}" -f ${packages} Package Depends OUTPUT_VARIABLE fields)
if(NOT fields MATCHES "Package: lumen\n" OR NOT fields MATCHES "libc6")
  message(FATAL_ERROR "the package's name or dependencies are wrong:\n${fields}")
endif()
# With the C++ runtime linked in, the package must not ask for it; without,
# it must.
if(CXX_RUNTIME_LINKED_IN AND fields MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "the package asks for the C++ runtime the programs carry:\n${fields}")
elseif(NOT CXX_RUNTIME_LINKED_IN AND NOT fields MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "the package lacks the C++ runtime the programs need:\n${fields}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
