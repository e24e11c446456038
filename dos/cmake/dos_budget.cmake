# The memory budget of a DOS program, checked from the linker's map: the
# code segment and the data segment (data, bss with the heap, stack) must
# each stay under 56 KiB, which leaves room below the 64 KiB that a
# real-mode segment can hold.
#
# cmake -DMAP=FILE.map -DPROGRAM=NAME [-DEXE=FILE.EXE] [-DREPORT=FILE]
#       -P dos_budget.cmake
# Prints the sizes (and writes them to REPORT); fails with a message that
# names the segment when one is over. With EXE it also checks that the
# file is what the map describes, all of it, with an MZ header that gives
# its true length, and reports the memory that DOS gives the program.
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
                        "${symbol}; is it made with dos/exe_dos.ld?")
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
map_symbol(__stack_bottom data_and_bss)
map_symbol(__stack_bytes stack)

string(CONCAT sizes "${PROGRAM}: code segment ${code} bytes, "
  "data segment ${data} bytes (data and bss with the heap ${data_and_bss}, "
  "stack ${stack}); budget ${budget} bytes each")

# The header's 16-bit word at byte OFFSET of the file's hex digits.
function(header_word offset result)
  math(EXPR at "${offset} * 2")
  string(SUBSTRING "${header_hex}" ${at} 2 low)
  math(EXPR at "${at} + 2")
  string(SUBSTRING "${header_hex}" ${at} 2 high)
  math(EXPR value "0x${high}${low}")
  set(${result} ${value} PARENT_SCOPE)
endfunction()

if(DEFINED EXE)
  map_symbol(__file_bytes file_bytes)
  file(SIZE "${EXE}" exe_bytes)
  file(READ "${EXE}" header_hex LIMIT 12 HEX)
  string(LENGTH "${header_hex}" header_digits)
  set(wrong "")
  if(NOT header_digits EQUAL 24 OR NOT header_hex MATCHES "^4d5a")
    set(wrong "it does not start with an MZ header")
  else()
    header_word(2 last_page)
    header_word(4 pages)
    header_word(8 header_paragraphs)
    header_word(10 least_paragraphs)
    math(EXPR described "${pages} * 512")
    if(NOT last_page EQUAL 0)
      math(EXPR described "${described} - 512 + ${last_page}")
    endif()
    if(NOT exe_bytes EQUAL file_bytes)
      set(wrong "it is ${exe_bytes} bytes, the map gives ${file_bytes}")
    elseif(last_page GREATER_EQUAL 512)
      set(wrong "its header puts ${last_page} bytes in the last page")
    elseif(NOT described EQUAL exe_bytes)
      string(CONCAT wrong "it is ${exe_bytes} bytes, its header says "
                          "${described}")
    endif()
  endif()
  if(NOT wrong STREQUAL "")
    if(DEFINED REPORT)
      file(REMOVE "${REPORT}")
    endif()
    message(FATAL_ERROR "${PROGRAM}: ${EXE} is not the program that the "
                        "linker map describes: ${wrong}.")
  endif()
  # What DOS gives it: the PSP, the file after its header and the least
  # memory that the header asks for beyond it.
  math(EXPR image "${exe_bytes} - ${header_paragraphs} * 16")
  math(EXPR needed "256 + ${image} + ${least_paragraphs} * 16")
  string(APPEND sizes "; file ${exe_bytes} bytes, "
                      "${needed} bytes of memory with the PSP")
endif()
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
    "(platform/platform_limits.h) or stack (dos/exe_dos.ld) "
    "smaller.")
endif()
