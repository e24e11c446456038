# The memory that the documents tell a sysop to have free, held to the
# build's own figures: each program's memory with the PSP, from the
# NAME.SIZES that the budget check writes for it, in KB rounded up as
# DOS's MEM counts them (1,024 bytes). STAMPIN and STAMPOUT share one
# figure, the larger of the two; STAMPREP has its own. A document that
# gives another figure, or none, fails the test with the words to write.
# cmake -DSIZES_DIR=DIR -DBUILT=ON|OFF -DSOURCE=DIR -P dos_memory_figures_test.cmake
if(NOT BUILT)
  message(FATAL_ERROR "The DOS programs were not built: install g++-multilib "
                      "(apt-get install g++-multilib) and build again.")
endif()

# The program's memory with the PSP in whole KB, rounded up.
function(memory_kb program out)
  set(sizes "${SIZES_DIR}/${program}.SIZES")
  if(NOT EXISTS "${sizes}")
    message(FATAL_ERROR "${sizes} is missing: build ${program}.EXE")
  endif()
  file(READ "${sizes}" text)
  if(NOT text MATCHES "([0-9]+) bytes of memory with the PSP")
    message(FATAL_ERROR "${sizes} gives no memory with the PSP: ${text}")
  endif()
  math(EXPR kb "(${CMAKE_MATCH_1} + 1023) / 1024")
  set(${out} ${kb} PARENT_SCOPE)
endfunction()

memory_kb(STAMPIN stampin_kb)
memory_kb(STAMPOUT stampout_kb)
memory_kb(STAMPREP report_kb)
set(nodes_kb ${stampin_kb})
if(stampout_kb GREATER nodes_kb)
  set(nodes_kb ${stampout_kb})
endif()

# Each document's text with every run of blanks and line ends as one
# blank, so that a figure may be wrapped.
set(problems "")
function(expect document words)
  file(READ "${SOURCE}/${document}" text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(FIND "${text}" "${words}" at)
  if(at LESS 0)
    set(problems "${problems}\n  ${document} does not say: ${words}"
        PARENT_SCOPE)
  endif()
endfunction()

expect(dos/STAMP.TXT "About ${nodes_kb} KB of free conventional memory;")
expect(dos/STAMP.TXT "STAMPREP needs about ${report_kb} KB of free conventional memory")
expect(docs/sysop-guide.md
       "About ${nodes_kb} KB of free conventional memory for `STAMPIN.EXE` and `STAMPOUT.EXE`, ${report_kb} KB for `STAMPREP.EXE`")
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "The documents' memory figures are not the build's "
                      "(memory with the PSP, in KB rounded up):${problems}")
endif()
message("STAMPIN and STAMPOUT need ${nodes_kb} KB, STAMPREP ${report_kb} KB, "
        "as the documents say")
