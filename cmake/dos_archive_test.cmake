# Test of the built DOS archive: STAMP.ZIP holds exactly the two programs
# (the same bytes as the built ones, MZ executables), the manual and
# FILE_ID.DIZ, and the texts keep their limits.
# cmake -DSCRATCH=DIR -DDOS_DIR=DIR -DBUILT=ON|OFF -P dos_archive_test.cmake
include("${CMAKE_CURRENT_LIST_DIR}/dos_text_rules.cmake")
if(NOT BUILT)
  message(FATAL_ERROR "The DOS programs were not built: install g++-multilib "
                      "(apt-get install g++-multilib) and build again.")
endif()
set(archive "${DOS_DIR}/STAMP.ZIP")
if(NOT EXISTS "${archive}")
  message(FATAL_ERROR "${archive} is missing: build the target dos_dist")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}"
                WORKING_DIRECTORY "${SCRATCH}" COMMAND_ERROR_IS_FATAL ANY)

set(problems "")
file(GLOB members RELATIVE "${SCRATCH}" "${SCRATCH}/*")
list(SORT members)
set(expected FILE_ID.DIZ STAMP.TXT STAMPIN.EXE STAMPOUT.EXE STAMPREP.EXE)
if(NOT members STREQUAL expected)
  string(APPEND problems "\n  members are '${members}', not '${expected}'")
endif()

foreach(program IN ITEMS STAMPIN.EXE STAMPOUT.EXE STAMPREP.EXE)
  set(packed "${SCRATCH}/${program}")
  if(NOT EXISTS "${packed}")
    continue()
  endif()
  file(READ "${packed}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "4d5a")
    string(APPEND problems "\n  ${program} does not start with MZ")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${packed}" "${DOS_DIR}/${program}"
                  RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    string(APPEND problems "\n  ${program} differs from the built one")
  endif()
endforeach()

dos_text_problem("${SCRATCH}/STAMP.TXT" ${DOS_MANUAL_COLUMNS} 0 problem)
if(NOT problem STREQUAL "")
  string(APPEND problems "\n  ${problem}")
endif()
dos_text_problem("${SCRATCH}/FILE_ID.DIZ" ${DOS_DIZ_COLUMNS}
                 ${DOS_DIZ_LINES} problem)
if(NOT problem STREQUAL "")
  string(APPEND problems "\n  ${problem}")
endif()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "STAMP.ZIP:${problems}")
endif()
message(STATUS "STAMP.ZIP holds ${members}, within the limits")
