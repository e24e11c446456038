# Tests of dos_budget.cmake on small linker maps: within the budget, each
# segment over it, exactly at it, and a map without the script's symbols.
# cmake -DSCRATCH=DIR -P dos_budget_test.cmake
set(script "${CMAKE_CURRENT_LIST_DIR}/dos_budget.cmake")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(failures 0)

# A map as ld writes one for exe_dos.ld, with the sizes given in bytes.
function(write_map file code data)
  math(EXPR code_hex "${code}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR data_hex "${data}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" code_hex "${code_hex}")
  string(REPLACE "0x" "" data_hex "${data_hex}")
  set(pad "                ")
  file(WRITE "${file}"
    "${pad}0x00002000${pad}__stack_bytes = 0x2000\n"
    "${pad}0x${code_hex}${pad}__code_bytes = SIZEOF (.text)\n"
    "${pad}0x0000000000005b90${pad}__bss_end = .\n"
    "${pad}0x${data_hex}${pad}__data_segment_bytes = __stack_top\n")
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
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DMAP=${map} -DPROGRAM=TEST.EXE
            -DREPORT=${SCRATCH}/TEST.SIZES -P "${script}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(got 0)
  else()
    set(got 1)
  endif()
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")
  string(FIND "${flat}" "${text}" at)
  if(NOT got EQUAL expected OR at EQUAL -1)
    message("FAIL ${name}: result ${result}, expected failure=${expected}, "
            "text '${text}' in:\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(expected EQUAL 0 AND NOT EXISTS "${SCRATCH}/TEST.SIZES")
    message("FAIL ${name}: no sizes report written")
    math(EXPR failures "${failures} + 1")
  endif()
  file(REMOVE "${SCRATCH}/TEST.SIZES")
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

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} budget case(s) failed")
endif()
message(STATUS "all budget cases passed")
