# Tests of dos_budget.cmake on small linker maps: within the budget, each
# segment over it, exactly at it, and a map without the script's symbols;
# then small .EXE files checked against their map and their own header.
# cmake -DSCRATCH=DIR -P dos_budget_test.cmake
set(script "${CMAKE_CURRENT_LIST_DIR}/dos_budget.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(failures 0)

# A map as ld writes one for exe_dos.ld, with the sizes given in bytes.
function(write_map file code data)
  set(file_bytes 1000)
  if(ARGC GREATER 3)
    set(file_bytes ${ARGV3})
  endif()
  math(EXPR file_hex "${file_bytes}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" file_hex "${file_hex}")
  math(EXPR code_hex "${code}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR data_hex "${data}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" code_hex "${code_hex}")
  string(REPLACE "0x" "" data_hex "${data_hex}")
  set(pad "                ")
  file(WRITE "${file}"
    "${pad}0x00002000${pad}__stack_bytes = 0x2000\n"
    "${pad}0x${code_hex}${pad}__code_bytes = SIZEOF (.text)\n"
    "${pad}0x0000000000005b90${pad}__stack_bottom = .\n"
    "${pad}0x${data_hex}${pad}__data_segment_bytes = __stack_top\n"
    "${pad}0x${file_hex}${pad}__file_bytes = ((__header_bytes + "
    "__code_bytes) + __data_image_bytes)\n")
endfunction()

# Runs the check with the options that follow EXPECTED and TEXT: it must
# fail when EXPECTED is 1 and succeed when it is 0, say TEXT, and write its
# report only when it succeeds.
function(check_case name expected text)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" ${ARGN} -DPROGRAM=TEST.EXE
            -DREPORT=${SCRATCH}/TEST.SIZES -P "${script}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(got 0)
  else()
    set(got 1)
  endif()
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")  # CMake wraps messages
  string(FIND "${flat}" "${text}" at)
  set(failed OFF)
  if(NOT got EQUAL expected OR at EQUAL -1)
    message("FAIL ${name}: result ${result}, expected failure=${expected}, "
            "text '${text}' in:\n${out}")
    set(failed ON)
  endif()
  if(expected EQUAL 0 AND NOT EXISTS "${SCRATCH}/TEST.SIZES")
    message("FAIL ${name}: no sizes report written")
    set(failed ON)
  elseif(expected EQUAL 1 AND EXISTS "${SCRATCH}/TEST.SIZES")
    message("FAIL ${name}: a sizes report written for a failed check")
    set(failed ON)
  endif()
  file(REMOVE "${SCRATCH}/TEST.SIZES")
  if(failed)
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

# name; code bytes; data bytes; expected result (0 or 1); text expected in
# the output
set(cases
  "within|25776|31632|0|code segment 25776 bytes, data segment 31632 bytes"
  "code over|60000|31632|1|the code segment is 60000 bytes"
  "data over|25776|57345|1|heap and stack) is 57345 bytes, 57344 or more"
  "code at the budget|57344|1000|1|the code segment is 57344 bytes"
  "just under|57343|57343|0|code segment 57343 bytes"
  "both over|65000|65000|1|code segment is 65000 bytes, 57344 or more")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 code)
  list(GET fields 2 data)
  list(GET fields 3 expected)
  list(GET fields 4 text)
  set(map "${SCRATCH}/case.map")
  write_map("${map}" ${code} ${data})
  check_case("${name}" ${expected} "${text}" -DMAP=${map})
endforeach()

# A map that another linker script made: the check says so and fails.
file(WRITE "${SCRATCH}/other.map" "                0x00000100   _start = .\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DMAP=${SCRATCH}/other.map -DPROGRAM=TEST.EXE
          -P "${script}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")  # CMake wraps messages
if(result EQUAL 0 OR NOT flat MATCHES "does not give __code_bytes")
  message("FAIL foreign map: result ${result}:\n${out}")
  math(EXPR failures "${failures} + 1")
endif()

# A file of BYTES bytes that starts with SIGNATURE and the header's words
# (bytes in the last page, pages, relocations, header paragraphs, least
# paragraphs beyond the file), zeros included, which CMake's own strings
# cannot hold: printf writes them.
find_program(printf NAMES printf REQUIRED)
function(write_exe file bytes signature last pages paragraphs least)
  set(format "${signature}")
  foreach(word IN ITEMS ${last} ${pages} 0 ${paragraphs} ${least})
    math(EXPR low "${word} % 256")
    math(EXPR high "${word} / 256")
    foreach(byte IN ITEMS ${low} ${high})
      math(EXPR digit2 "${byte} / 64")
      math(EXPR digit1 "${byte} / 8 % 8")
      math(EXPR digit0 "${byte} % 8")
      string(APPEND format "\\${digit2}${digit1}${digit0}")
    endforeach()
  endforeach()
  execute_process(COMMAND "${printf}" "${format}" OUTPUT_FILE "${file}")
  math(EXPR rest "${bytes} - 12")
  if(rest GREATER 0)
    string(REPEAT "x" ${rest} padding)
    file(APPEND "${file}" "${padding}")
  endif()
endfunction()

# name; file bytes; bytes that the map gives; signature; bytes in the last
# page; pages; header paragraphs; least paragraphs; expected result (0 or
# 1); text expected in the output
set(exe_cases
  "exact|1000|1000|MZ|488|2|2|10|0|file 1000 bytes, 1384 bytes of memory"
  "whole pages|1024|1024|MZ|0|2|2|0|0|file 1024 bytes, 1248 bytes of memory"
  "longer than the map|1040|1000|MZ|16|3|2|0|1|the map gives 1000"
  "a page too many|1000|1000|MZ|488|3|2|0|1|its header says 1512"
  "last page too short|1000|1000|MZ|400|2|2|0|1|its header says 912"
  "last page too long|1024|1024|MZ|512|2|2|0|1|puts 512 bytes in the last page"
  "no signature|1000|1000|ZM|488|2|2|0|1|does not start with an MZ header"
  "shorter than a header|6|6|MZ|6|1|2|0|1|does not start with an MZ header")
foreach(case IN LISTS exe_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 bytes)
  list(GET fields 2 map_bytes)
  list(GET fields 3 signature)
  list(GET fields 4 last)
  list(GET fields 5 pages)
  list(GET fields 6 paragraphs)
  list(GET fields 7 least)
  list(GET fields 8 expected)
  list(GET fields 9 text)
  set(map "${SCRATCH}/case.map")
  set(exe "${SCRATCH}/TEST.EXE")
  write_map("${map}" 25776 31632 ${map_bytes})
  if(bytes LESS 12)
    string(SUBSTRING "${signature}xxxx" 0 ${bytes} short)
    file(WRITE "${exe}" "${short}")
  else()
    write_exe("${exe}" ${bytes} ${signature} ${last} ${pages} ${paragraphs}
              ${least})
  endif()
  file(SIZE "${exe}" written)
  if(NOT written EQUAL bytes)
    message("FAIL ${name}: the fixture is ${written} bytes, not ${bytes}")
    math(EXPR failures "${failures} + 1")
  endif()
  check_case("${name}" ${expected} "${text}" -DMAP=${map} -DEXE=${exe})
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} budget case(s) failed")
endif()
message(STATUS "all budget cases passed")
