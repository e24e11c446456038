# Makes the DOS distribution archive: the programs, the manual and
# FILE_ID.DIZ, the texts with CR LF line ends, checked against the limits
# that DOS boards expect before they go in.
#
# cmake -DSTAGE=DIR -DARCHIVE=FILE.ZIP -DPROGRAMS="A.EXE;B.EXE"
#       -DMANUAL=FILE -DDIZ=FILE -P dos_dist.cmake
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
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()
get_filename_component(manual_name "${MANUAL}" NAME)
copy_as_dos_text("${MANUAL}" "${STAGE}/${manual_name}")
copy_as_dos_text("${DIZ}" "${STAGE}/FILE_ID.DIZ")

dos_text_problem("${STAGE}/${manual_name}" ${DOS_MANUAL_COLUMNS} 0 problem)
if(problem STREQUAL "")
  dos_text_problem("${STAGE}/FILE_ID.DIZ" ${DOS_DIZ_COLUMNS} ${DOS_DIZ_LINES}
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
