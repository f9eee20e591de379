# Installs the build into a scratch DESTDIR and checks what an operator gets:
# the three programs (libvterm needed by LUMCHECK alone), the manual pages
# (parsed by groff with every warning on and, when available, by lexgrog for
# their NAME lines), and the demo boards: on the clean one the installed
# LUMEN-3 runs a logon and moves the rotation on, and LUMCHECK finds no
# error; on the broken one LUMCHECK finds errors.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... [-DGROFF=...] [-DLEXGROG=...] [-DREADELF=...] [-DBOARD_PAGE=ON]
#         [-DPROGRAMS_STATIC=ON]
#         -P install_test.cmake
cmake_minimum_required(VERSION 3.20)

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(dest "${WORK_DIR}/dest")
set(ENV{DESTDIR} "${dest}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
unset(ENV{DESTDIR})
if(NOT status EQUAL 0)
  fail("cmake --install failed (${status}):\n${out}")
endif()

set(root "${dest}/usr")
foreach(program LUMEN-3 LUMSETUP LUMCHECK)
  if(NOT EXISTS "${root}/bin/${program}" OR IS_DIRECTORY "${root}/bin/${program}")
    fail("bin/${program} was not installed")
  endif()
  execute_process(COMMAND test -x "${root}/bin/${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("bin/${program} is not executable")
  endif()
endforeach()

# The terminal emulator that draws screens is LUMCHECK's library only: the
# door and the configuration program start without it. The renderer that
# draws the board's page, and the image libraries behind it, are loaded by
# LUMCHECK --html alone: no program asks for them at start.
set(checker_libraries libvterm)
set(page_libraries libansilove libgd libpng)
# A static door and configuration program load no library at all.
if(READELF AND PROGRAMS_STATIC)
  foreach(program LUMEN-3 LUMSETUP)
    execute_process(COMMAND "${READELF}" -d "${root}/bin/${program}" OUTPUT_VARIABLE dynamic ERROR_VARIABLE dynamic)
    if(dynamic MATCHES "NEEDED")
      fail("${program} should be linked statically, but loads libraries:\n${dynamic}")
    endif()
  endforeach()
endif()
if(READELF)
  foreach(program LUMEN-3 LUMSETUP LUMCHECK)
    execute_process(COMMAND "${READELF}" -d "${root}/bin/${program}" OUTPUT_VARIABLE dynamic)
    foreach(library ${checker_libraries})
      string(FIND "${dynamic}" "${library}" at)
      if(program STREQUAL "LUMCHECK" AND at EQUAL -1)
        fail("LUMCHECK does not load ${library}:\n${dynamic}")
      elseif(NOT program STREQUAL "LUMCHECK" AND NOT at EQUAL -1)
        fail("${program} loads ${library}, which only LUMCHECK may need:\n${dynamic}")
      endif()
    endforeach()
    foreach(library ${page_libraries})
      string(FIND "${dynamic}" "${library}" at)
      if(NOT at EQUAL -1)
        fail("${program} loads ${library} at start, which only LUMCHECK --html needs:\n${dynamic}")
      endif()
    endforeach()
  endforeach()
endif()

set(board "${root}/share/doc/lumen/examples/board")
foreach(file LUMEN-A.CFG LAST.RAN DATES.DEF FILE.DEF WHO.REG W1.ANS W5.ANS)
  if(NOT EXISTS "${board}/${file}")
    fail("the demo board lacks ${file}")
  endif()
endforeach()
if(EXISTS "${board}/.gitattributes")
  fail("repository housekeeping was installed with the demo board")
endif()

foreach(page LUMEN-3 LUMSETUP LUMCHECK)
  set(compressed "${root}/share/man/man1/${page}.1.gz")
  if(NOT EXISTS "${compressed}")
    fail("share/man/man1/${page}.1.gz was not installed")
  endif()
  set(man "${WORK_DIR}/${page}.1")
  execute_process(COMMAND gzip -dc "${compressed}" OUTPUT_FILE "${man}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("share/man/man1/${page}.1.gz is no gzip file")
  endif()
  file(READ "${man}" source)
  foreach(section "NAME" "SYNOPSIS" "DESCRIPTION" "FILES" "EXIT STATUS")
    if(NOT source MATCHES "\n\\.SH \"?${section}\"?\n")
      fail("${page}(1) has no ${section} section")
    endif()
  endforeach()
  if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${man}"
                    RESULT_VARIABLE status ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      fail("groff finds fault with ${page}(1):\n${warnings}")
    endif()
  endif()
  if(LEXGROG)
    execute_process(COMMAND "${LEXGROG}" "${man}" RESULT_VARIABLE status OUTPUT_VARIABLE whatis)
    if(NOT status EQUAL 0 OR NOT whatis MATCHES "\"${page} - ")
      fail("lexgrog reads no NAME line from ${page}(1): ${whatis}")
    endif()
  endif()
endforeach()

# A logon on a scratch copy of the installed board, the caller pressing Enter
# at the question and at the wait; the rotation moves from 1 to 2.
set(scratch "${WORK_DIR}/board")
file(COPY "${board}/" DESTINATION "${scratch}")
# Read as hex: the bytes matter, CR LF included.
file(READ "${scratch}/LAST.RAN" before HEX)
if(NOT before STREQUAL "310d0a")
  fail("the installed demo board should start at screen 1, LAST.RAN holds ${before}")
endif()
file(WRITE "${WORK_DIR}/keys" "\r\r\r")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${root}/bin/LUMEN-3"
                WORKING_DIRECTORY "${scratch}" INPUT_FILE "${WORK_DIR}/keys"
                RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  fail("the installed LUMEN-3 ended with ${status}: ${errors}")
endif()
if(NOT shown MATCHES "Lumen Version 3\\.01" OR NOT shown MATCHES "Screen 1 of 5")
  fail("the installed LUMEN-3 showed no banner or no W1.ANS:\n${shown}")
endif()
file(READ "${scratch}/LAST.RAN" after HEX)
if(NOT after STREQUAL "320d0a")
  fail("LAST.RAN after a logon holds ${after}, not 2 CR LF")
endif()

# The installed boards checked where they lie. Warnings are allowed on the
# clean one: its date screens pass with time.
execute_process(COMMAND "${root}/bin/LUMCHECK" "${board}" RESULT_VARIABLE status OUTPUT_VARIABLE report
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR report MATCHES "(^|\n)error: " OR NOT report MATCHES "LUMCHECK: [^\n]*: no errors")
  fail("LUMCHECK finds errors on the installed demo board (${status}):\n${report}${errors}")
endif()
if(BOARD_PAGE)
  execute_process(COMMAND "${root}/bin/LUMCHECK" "--html=${WORK_DIR}/page.html" "${board}" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_VARIABLE errors)
  file(SIZE "${WORK_DIR}/page.html" size)
  if(NOT status EQUAL 0 OR size LESS 10000)
    fail("the installed LUMCHECK wrote no page of the demo board (${status}, ${size} bytes): ${errors}")
  endif()
endif()
execute_process(COMMAND "${root}/bin/LUMCHECK" "${root}/share/doc/lumen/examples/broken-board"
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT report MATCHES "(^|\n)error: W7.ANS: missing|(^|\n)error: ART.W7.ANS: missing")
  fail("LUMCHECK misses the faults of the installed broken board (${status}):\n${report}${errors}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
