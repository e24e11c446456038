# Writes the Debian package's changelog from CHANGES: one entry for each
# release heading "VERSION (Day, DD Mon YYYY)", whose "- " items become the
# entry's "* " items. The newest heading must be the build's version.
#
# cmake -DCHANGES=FILE -DOUTPUT=FILE -DPACKAGE=NAME -DVERSION=X.Y
#       -DREVISION=N -DMAINTAINER="Name <address>" -P debian_changelog.cmake
file(STRINGS "${CHANGES}" lines)
set(out "")
set(entry_end "")
set(newest "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9][0-9.]*) \\(([A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9])\\)$")
    if(newest STREQUAL "")
      set(newest "${CMAKE_MATCH_1}")
    endif()
    string(APPEND out "${entry_end}"
           "${PACKAGE} (${CMAKE_MATCH_1}-${REVISION}) unstable; "
           "urgency=medium\n\n")
    set(entry_end
        "\n -- ${MAINTAINER}  ${CMAKE_MATCH_2} 00:00:00 +0000\n\n")
  elseif(NOT newest STREQUAL "" AND line MATCHES "^- (.*)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
  elseif(NOT newest STREQUAL "" AND line MATCHES "^  (.+)$")
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGES}: the newest release is '${newest}', not "
                      "the project's version ${VERSION}: add its entry.")
endif()
string(REGEX REPLACE "\n\n$" "\n" entry_end "${entry_end}")
file(WRITE "${OUTPUT}" "${out}${entry_end}")
