# The memory budget of a DOS program, checked from the linker's map: the
# code segment and the data segment (data, bss with the heap, stack) must
# each stay under 56 KiB, which leaves room below the 64 KiB that a
# real-mode segment can hold.
#
# cmake -DMAP=FILE.map -DPROGRAM=NAME [-DREPORT=FILE] -P dos_budget.cmake
# Prints the sizes (and writes them to REPORT); fails with a message that
# names the segment when one is over.
set(budget 57344)  # 56 KiB

if(NOT DEFINED MAP OR NOT DEFINED PROGRAM)
  message(FATAL_ERROR "usage: cmake -DMAP=FILE -DPROGRAM=NAME "
                      "-P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "${PROGRAM}: no linker map ${MAP}")
endif()
file(READ "${MAP}" map_text)

# A symbol's value as the map shows an assignment of the linker script:
#   0x0000000000005a40                __code_bytes = SIZEOF (.text)
function(map_symbol symbol result)
  string(REGEX MATCH "0x([0-9a-fA-F]+)[ \t]+${symbol} = " found "${map_text}")
  if(NOT found)
    message(FATAL_ERROR "${PROGRAM}: the linker map ${MAP} does not give "
                        "${symbol}; is it made with platform/dos/exe_dos.ld?")
  endif()
  # Only the low 32 bits: ld prints 64-bit addresses.
  string(LENGTH "${CMAKE_MATCH_1}" length)
  if(length GREATER 8)
    math(EXPR start "${length} - 8")
    string(SUBSTRING "${CMAKE_MATCH_1}" ${start} 8 digits)
  else()
    set(digits "${CMAKE_MATCH_1}")
  endif()
  math(EXPR value "0x${digits}")
  set(${result} ${value} PARENT_SCOPE)
endfunction()

map_symbol(__code_bytes code)
map_symbol(__data_segment_bytes data)
map_symbol(__bss_end data_and_bss)
map_symbol(__stack_bytes stack)

string(CONCAT sizes "${PROGRAM}: code segment ${code} bytes, "
  "data segment ${data} bytes (data and bss with the heap ${data_and_bss}, "
  "stack ${stack}); budget ${budget} bytes each")
message(STATUS "${sizes}")
if(DEFINED REPORT)
  file(WRITE "${REPORT}" "${sizes}\n")
endif()

set(over "")
if(code GREATER_EQUAL budget)
  string(APPEND over " the code segment is ${code} bytes, ${budget} or more;")
endif()
if(data GREATER_EQUAL budget)
  string(APPEND over " the data segment (data, bss, heap and stack) is "
                     "${data} bytes, ${budget} or more;")
endif()
if(NOT over STREQUAL "")
  if(DEFINED REPORT)
    file(REMOVE "${REPORT}")
  endif()
  message(FATAL_ERROR
    "${PROGRAM} is over its memory budget of 56 KiB per segment:${over} "
    "make the program smaller or its blocks "
    "(platform/platform_limits.h) or stack (platform/dos/exe_dos.ld) "
    "smaller.")
endif()
