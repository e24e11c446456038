# Tests of the names made from the version: the DOS archive's 8.3 name
# (release_names.cmake) and the Debian changelog made from CHANGES
# (debian_changelog.cmake), each case run as its own cmake -P.
# cmake -DSCRATCH=DIR -P release_names_test.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(failures 0)
macro(fail text)
  message("FAIL ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# The archive's name for VERSION: EXPECTED, or "" when there is none.
function(check_archive version expected)
  set(script "${SCRATCH}/name.cmake")
  file(WRITE "${script}"
       "include(\"${CMAKE_CURRENT_LIST_DIR}/release_names.cmake\")\n"
       "stamp_dos_archive_name(\"${version}\" name)\n"
       "message(\"\${name}\")\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${script}"
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  string(STRIP "${said}" said)
  if(expected STREQUAL "" AND status EQUAL 0)
    fail("version ${version}: named '${said}', expected no name")
  elseif(NOT expected STREQUAL "" AND NOT said STREQUAL expected)
    fail("version ${version}: '${said}', expected '${expected}'")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

check_archive(1.0 STAMP10.ZIP)
check_archive(1.2.3 STAMP123.ZIP)
check_archive(2 STAMP2.ZIP)
check_archive(1.10.1 "")
check_archive(1.0-rc1 "")

# The changelog made from CHANGES for VERSION: EXPECTED, or "" when the
# build must refuse.
function(check_changelog case changes version expected)
  file(WRITE "${SCRATCH}/CHANGES" "${changes}")
  file(REMOVE "${SCRATCH}/changelog")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DCHANGES=${SCRATCH}/CHANGES
            -DOUTPUT=${SCRATCH}/changelog -DPACKAGE=stamp
            -DVERSION=${version} -DREVISION=1 "-DMAINTAINER=A <a@b.c>"
            -P "${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  set(made "")
  if(EXISTS "${SCRATCH}/changelog")
    file(READ "${SCRATCH}/changelog" made)
  endif()
  if(expected STREQUAL "")
    if(status EQUAL 0)
      fail("${case}: made a changelog, expected a refusal")
    endif()
  elseif(NOT status EQUAL 0 OR NOT made STREQUAL expected)
    fail("${case}: made\n${made}\nexpected\n${expected}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(two_releases "Notes above the first heading.\n\n1.1 (Fri, 01 Jan 2027)\n\n- Second: a long item\n  that goes on.\n\n1.0 (Wed, 23 Dec 2026)\n\n- First.\n")
string(CONCAT two_entries
  "stamp (1.1-1) unstable; urgency=medium\n\n"
  "  * Second: a long item\n    that goes on.\n\n"
  " -- A <a@b.c>  Fri, 01 Jan 2027 00:00:00 +0000\n\n"
  "stamp (1.0-1) unstable; urgency=medium\n\n"
  "  * First.\n\n"
  " -- A <a@b.c>  Wed, 23 Dec 2026 00:00:00 +0000\n")
check_changelog("two releases" "${two_releases}" 1.1 "${two_entries}")
check_changelog("newest is not the version" "${two_releases}" 1.2 "")
check_changelog("no release at all" "Nothing yet.\n" 1.0 "")
check_changelog("a heading without its date" "1.0\n\n- First.\n" 1.0 "")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "release names: every case as expected")
