# Test of the built DOS archive: it holds exactly the DOS programs (the
# same bytes as the built ones, MZ executables), the manual, FILE_ID.DIZ,
# LICENSE.TXT (the project's LICENSE with CR LF), the two example
# templates of the report (LASTCALL.TPL, LASTANSI.TPL) and the sample board in
# SAMPLE\ (a two-node board and its batch file, CR LF); the texts keep their
# limits, the manual's title and FILE_ID.DIZ carry the version and both
# name the licence.
# cmake -DSCRATCH=DIR -DDOS_DIR=DIR -DARCHIVE=FILE -DVERSION=X.Y
#       -DLICENSE=FILE -DBUILT=ON|OFF -DPROGRAMS=NAME;... (without .EXE)
#       -P dos_archive_test.cmake
include("${CMAKE_CURRENT_LIST_DIR}/dos_text_rules.cmake")
if(NOT BUILT)
  message(FATAL_ERROR "The DOS programs were not built: install g++-multilib "
                      "(apt-get install g++-multilib) and build again.")
endif()
set(archive "${ARCHIVE}")
get_filename_component(archive_name "${archive}" NAME)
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
if(NOT PROGRAMS)
  message(FATAL_ERROR "PROGRAMS names no DOS program")
endif()
set(program_files ${PROGRAMS})
list(TRANSFORM program_files APPEND .EXE)
set(expected FILE_ID.DIZ LASTANSI.TPL LASTCALL.TPL LICENSE.TXT SAMPLE
    STAMP.TXT ${program_files})
list(SORT expected)
if(NOT members STREQUAL expected)
  string(APPEND problems "\n  members are '${members}', not '${expected}'")
endif()
file(GLOB_RECURSE sample RELATIVE "${SCRATCH}/SAMPLE" "${SCRATCH}/SAMPLE/*")
list(SORT sample)
set(expected DATA/ALIAS.SL2 DATA/NODES.SL2 DATA/SYSLOG.DBF DATA/USER.SL2
             NODE1/CONFIG.SL2 NODE1/SYSLOG.DBF NODE2/CONFIG.SL2
             NODE2/SYSLOG.DBF SAMPLE.BAT)
if(NOT sample STREQUAL expected)
  string(APPEND problems "\n  SAMPLE holds '${sample}', not '${expected}'")
endif()
foreach(node IN ITEMS NODE1 NODE2)
  file(SIZE "${SCRATCH}/SAMPLE/${node}/CONFIG.SL2" size)
  if(NOT size EQUAL 6858)
    string(APPEND problems "\n  SAMPLE/${node}/CONFIG.SL2 is ${size} bytes")
  endif()
endforeach()
dos_text_problem("${SCRATCH}/SAMPLE/SAMPLE.BAT" ${DOS_MANUAL_COLUMNS} 0
                 problem)
if(NOT problem STREQUAL "")
  string(APPEND problems "\n  ${problem}")
endif()

foreach(program IN LISTS program_files)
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

dos_text_problem("${SCRATCH}/LICENSE.TXT" ${DOS_MANUAL_COLUMNS} 0 problem)
if(NOT problem STREQUAL "")
  string(APPEND problems "\n  ${problem}")
endif()

# Reads FILE's text, CR LF as LF; empty when it is missing.
function(read_text file result)
  set(text "")
  if(EXISTS "${file}")
    file(READ "${file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

read_text("${LICENSE}" license)
read_text("${SCRATCH}/LICENSE.TXT" packed_license)
if(NOT packed_license STREQUAL license)
  string(APPEND problems "\n  LICENSE.TXT is not the project's LICENSE")
endif()

read_text("${SCRATCH}/STAMP.TXT" manual)
read_text("${SCRATCH}/FILE_ID.DIZ" diz)
string(REPLACE "." "\\." version_pattern "${VERSION}")
string(REGEX MATCH "^([^\n]*)\n([^\n]*)" heading "${manual}")
set(title "${CMAKE_MATCH_1}")
set(underline "${CMAKE_MATCH_2}")
string(REGEX REPLACE "." "=" rule "${title}")
if(NOT title MATCHES "^STAMPIN and STAMPOUT ${version_pattern} - ")
  string(APPEND problems "\n  STAMP.TXT's title '${title}' lacks ${VERSION}")
elseif(NOT underline STREQUAL rule)
  string(APPEND problems "\n  STAMP.TXT's title is not underlined in full")
endif()
if(NOT diz MATCHES "^STAMPIN/STAMPOUT ${version_pattern}: ")
  string(APPEND problems "\n  FILE_ID.DIZ's first line lacks ${VERSION}")
endif()
foreach(text_name IN ITEMS manual diz)
  string(TOLOWER "${${text_name}}" lower)
  string(REPLACE "\n" " " lower "${lower}")
  if(NOT lower MATCHES "free software, mit licence")
    string(APPEND problems
           "\n  the ${text_name} does not say \"free software, MIT licence\"")
  endif()
  if(lower MATCHES "@stamp_version@")
    string(APPEND problems "\n  the ${text_name} holds @STAMP_VERSION@")
  endif()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${archive_name}:${problems}")
endif()
message(STATUS "${archive_name} holds ${members}, within the limits")
