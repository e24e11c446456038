# Makes the DOS distribution archive: the programs, the manual,
# FILE_ID.DIZ, the licence as LICENSE.TXT, the report's example templates
# and, in SAMPLE\, the sample
# board with its batch file, the texts with CR LF line ends and every
# name of the sample in upper case as DOS shows it, checked against the limits that DOS boards expect before they go
# in. "@STAMP_VERSION@" in the manual and FILE_ID.DIZ is the version; a
# line of "=" under the manual's title is made as long as the title.
#
# cmake -DSTAGE=DIR -DARCHIVE=FILE.ZIP -DVERSION=X.Y
#       -DPROGRAMS="A.EXE;B.EXE" -DMANUAL=FILE -DDIZ=FILE -DLICENSE=FILE
#       -DSAMPLE_BOARD=DIR -DSAMPLE_BATCH=FILE "-DTEMPLATES=A.TPL;B.TPL"
#       -P dos_dist.cmake
include("${CMAKE_CURRENT_LIST_DIR}/dos_text_rules.cmake")

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
foreach(program IN LISTS PROGRAMS)
  file(COPY "${program}" DESTINATION "${STAGE}")
endforeach()

# The sources keep LF line ends; DOS wants CR LF.
function(copy_as_dos_text from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "@STAMP_VERSION@" "${VERSION}" text "${text}")
  if(text MATCHES "^([^\n]*)\n=+\n")
    string(LENGTH "${CMAKE_MATCH_1}" width)
    string(REPEAT "=" ${width} rule)
    string(REGEX REPLACE "^([^\n]*\n)=+\n" "\\1${rule}\n" text "${text}")
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()
if(NOT VERSION MATCHES "^[0-9]")
  message(FATAL_ERROR "The DOS archive is not made: no VERSION given.")
endif()
get_filename_component(manual_name "${MANUAL}" NAME)
copy_as_dos_text("${MANUAL}" "${STAGE}/${manual_name}")
copy_as_dos_text("${DIZ}" "${STAGE}/FILE_ID.DIZ")
copy_as_dos_text("${LICENSE}" "${STAGE}/LICENSE.TXT")
# The report's example templates, code page 437 with CR LF already: their
# bytes as they are.
foreach(template IN LISTS TEMPLATES)
  file(COPY "${template}" DESTINATION "${STAGE}")
endforeach()

# The sample board: its files as the sample-board tool made them.
if(NOT IS_DIRECTORY "${SAMPLE_BOARD}")
  message(FATAL_ERROR "The DOS archive is not made: no sample board in "
                      "'${SAMPLE_BOARD}'.")
endif()
file(GLOB_RECURSE sample_files RELATIVE "${SAMPLE_BOARD}" "${SAMPLE_BOARD}/*")
foreach(member IN LISTS sample_files)
  string(TOUPPER "${member}" upper)
  get_filename_component(folder "${STAGE}/SAMPLE/${upper}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SAMPLE_BOARD}/${member}" "${STAGE}/SAMPLE/${upper}")
endforeach()
copy_as_dos_text("${SAMPLE_BATCH}" "${STAGE}/SAMPLE/SAMPLE.BAT")

dos_text_problem("${STAGE}/${manual_name}" ${DOS_MANUAL_COLUMNS} 0 problem)
if(problem STREQUAL "")
  dos_text_problem("${STAGE}/FILE_ID.DIZ" ${DOS_DIZ_COLUMNS} ${DOS_DIZ_LINES}
                   problem)
endif()
if(problem STREQUAL "")
  dos_text_problem("${STAGE}/LICENSE.TXT" ${DOS_MANUAL_COLUMNS} 0 problem)
endif()
if(problem STREQUAL "")
  dos_text_problem("${STAGE}/SAMPLE/SAMPLE.BAT" ${DOS_MANUAL_COLUMNS} 0
                   problem)
endif()
if(NOT problem STREQUAL "")
  message(FATAL_ERROR "The DOS archive is not made: ${problem}.")
endif()

file(GLOB members RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT members)
file(REMOVE "${ARCHIVE}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${ARCHIVE}" --format=zip ${members}
  WORKING_DIRECTORY "${STAGE}"
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "DOS archive ${ARCHIVE}: ${members}")
