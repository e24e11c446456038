# Test of the DOS link: a small program, built with the DOS toolchain's
# flags and its link rule around the start-up code and the linker script,
# keeps what main reaches and loses a function and a text that nothing
# reaches; its .EXE passes the checks against its map and its header.
# cmake -DSCRATCH=DIR -DBUILT=ON|OFF -P dos_link_test.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT BUILT)
  message(FATAL_ERROR "the DOS programs are not built here, so neither is "
                      "this test's program: see dos/cmake/dos_programs.cmake")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/dos16-toolchain.cmake")
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(script "${root}/dos/exe_dos.ld")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

file(WRITE "${SCRATCH}/probe.cc" [=[
extern "C" [[noreturn]] void dos_end_process(unsigned char code) {
  asm volatile("int $0x21" : : "a"(0x4C00 | code));
  for (;;) {
  }
}
const char kKeptText[] = "kept by the link";
const char kDroppedText[] = "dropped by the link";
__attribute__((noinline)) int Kept(int i) { return kKeptText[i]; }
int Dropped(int i) { return kDroppedText[i]; }
int main() { return Kept(0); }
]=])

# Runs the command ARGN; stops the test when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "FAIL: ${command}\n${out}")
  endif()
endfunction()

separate_arguments(cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_INIT}")
separate_arguments(asm_flags UNIX_COMMAND "${CMAKE_ASM_FLAGS_INIT}")
run("${CMAKE_CXX_COMPILER}" ${cxx_flags} -c "${SCRATCH}/probe.cc"
    -o "${SCRATCH}/probe.o")
run("${CMAKE_ASM_COMPILER}" ${asm_flags} -c "${root}/platform/dos/crt0_dos.S"
    -o "${SCRATCH}/crt0.o")

set(map "${SCRATCH}/PROBE.map")
set(link "${CMAKE_CXX_LINK_EXECUTABLE}")
string(REPLACE "<CMAKE_LINKER>" "${CMAKE_LINKER}" link "${link}")
string(REPLACE "<LINK_FLAGS>" "-T ${script} -Map=${map}" link "${link}")
string(REPLACE "<OBJECTS>" "${SCRATCH}/crt0.o ${SCRATCH}/probe.o"
       link "${link}")
string(REPLACE "<TARGET>" "${SCRATCH}/PROBE.elf" link "${link}")
string(REPLACE "<LINK_LIBRARIES>" "" link "${link}")
separate_arguments(link UNIX_COMMAND "${link}")
run(${link})
run("${CMAKE_OBJCOPY}" -O binary "${SCRATCH}/PROBE.elf" "${SCRATCH}/PROBE.EXE")
run("${CMAKE_COMMAND}" -DMAP=${map} -DPROGRAM=PROBE.EXE
    -DEXE=${SCRATCH}/PROBE.EXE -P "${root}/dos/cmake/dos_budget.cmake")

set(failures 0)
file(STRINGS "${SCRATCH}/PROBE.EXE" texts REGEX "by the link")
if(NOT texts STREQUAL "kept by the link")
  message("FAIL: the .EXE holds the texts '${texts}', not just the kept one")
  math(EXPR failures "${failures} + 1")
endif()
# The map lists the sections that the link dropped before its memory map.
file(READ "${map}" map_text)
string(FIND "${map_text}" "Linker script and memory map" memory_map)
string(SUBSTRING "${map_text}" 0 ${memory_map} dropped_list)
string(SUBSTRING "${map_text}" ${memory_map} -1 placed_list)
# Sets RESULT to whether TEXT lists SECTION: the name, then the rest of
# its line or, after a long name, a line break.
function(lists text section result)
  string(FIND "${text}" " ${section} " at_space)
  string(FIND "${text}" " ${section}\n" at_break)
  if(at_space EQUAL -1 AND at_break EQUAL -1)
    set(${result} OFF PARENT_SCOPE)
  else()
    set(${result} ON PARENT_SCOPE)
  endif()
endfunction()

# section; where the map should list it
set(cases
  ".text._Z7Droppedi|dropped"
  ".rodata._ZL12kDroppedText|dropped"
  ".text._Z4Kepti|placed"
  ".rodata._ZL9kKeptText|placed"
  ".text.startup.main|placed")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 section)
  list(GET fields 1 expected)
  lists("${dropped_list}" ${section} in_dropped)
  lists("${placed_list}" ${section} in_placed)
  if(expected STREQUAL "dropped")
    set(right ${in_dropped})
    set(wrong ${in_placed})
  else()
    set(right ${in_placed})
    set(wrong ${in_dropped})
  endif()
  if(NOT right OR wrong)
    message("FAIL: ${section} is not only among the ${expected} sections")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} link check(s) failed; map: ${map}")
endif()
message(STATUS "the link kept what main reaches and dropped the rest")
