# Names that carry the release's version, which is CMake's project()
# version of the main build and nothing else.
#
# stamp_dos_archive_name(VERSION RESULT): the DOS archive's 8.3 name as
# BBS file areas name their files, STAMP and the version's digits (1.0 is
# STAMP10.ZIP). A version of more than three digits has no such name.
function(stamp_dos_archive_name version result)
  string(REPLACE "." "" digits "${version}")
  string(LENGTH "${digits}" length)
  if(NOT digits MATCHES "^[0-9]+$" OR length GREATER 3)
    message(FATAL_ERROR "Version '${version}' gives no 8.3 name for the "
                        "DOS archive (STAMP and at most three digits).")
  endif()
  set(${result} "STAMP${digits}.ZIP" PARENT_SCOPE)
endfunction()
