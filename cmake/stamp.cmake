# What the host build (the top CMakeLists.txt) and the DOS build (dos/)
# share: the warnings, the names of the DOS programs, the version header,
# the core's source lists and the function that makes a program.

option(STAMP_WERROR "Treat compiler warnings as errors" OFF)

# The warnings, for every target made after this file is included.
add_library(stamp_warnings INTERFACE)
target_compile_options(stamp_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  $<$<BOOL:${STAMP_WERROR}>:-Werror>)
link_libraries(stamp_warnings)

get_filename_component(STAMP_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The DOS programs, each built as NAME.EXE. The DOS build fails when it
# makes another set; the archive, its test, the manual pages and the
# package and release checks take their names from here.
set(STAMP_DOS_PROGRAM_NAMES STAMPIN STAMPOUT STAMPREP)

# The core: the modules that both builds compile alike, each of which
# lists its own sources in its sources.cmake.
set(STAMP_CORE_MODULES platform sharedio bbsfiles syslog activitylog)

# Generates stamp_version.h, which defines STAMP_VERSION_TEXT as VERSION,
# and the target stamp_version that a target links to include it.
function(stamp_version_header version)
  set(STAMP_VERSION_FOR_HEADER "${version}")
  set(dir "${CMAKE_BINARY_DIR}/generated")
  configure_file("${STAMP_ROOT}/cmake/stamp_version.h.in"
                 "${dir}/stamp_version.h" @ONLY)
  add_library(stamp_version INTERFACE)
  target_include_directories(stamp_version INTERFACE "${dir}")
endfunction()

# Sets VARIABLE to the sources of MODULE (a folder of the tree) as listed
# in its sources.cmake, as absolute paths; LIST names the list there when
# it is not <module>_sources.
function(stamp_module_sources variable module)
  cmake_parse_arguments(M "" "LIST" "" ${ARGN})
  if(NOT M_LIST)
    get_filename_component(M_LIST "${module}" NAME)
    set(M_LIST "${M_LIST}_sources")
  endif()
  include("${STAMP_ROOT}/${module}/sources.cmake")
  set(sources ${${M_LIST}})
  list(TRANSFORM sources PREPEND "${STAMP_ROOT}/${module}/")
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# Makes the program NAME from SOURCES, linked with LIBS:
#   stamp_program(NAME SOURCES source... [LIBS library...]
#                 [LINK_OPTIONS option...] [OUTPUT_NAME name]
#                 [OUTPUT_DIRECTORY dir] [STATIC] [INSTALL] [TEST])
# On the host, STATIC links it statically when STAMP_STATIC_PROGRAMS is on
# (never under the sanitizers) and INSTALL installs it in bin/.
# In the DOS build the program is NAME.EXE in STAMP_DOS_OUTPUT_DIR (the
# target's property STAMP_DOS_EXE), laid out by the DOS linker script, and
# the build fails when it outgrows its memory budget or its header does
# not describe its file; its sizes go to STAMP_DOS_TEST_DIR as NAME.SIZES.
# LIBS are object libraries there, and the global property STAMP_PROGRAMS
# lists the programs made, for the distribution archive; a TEST program
# is none of them: its .EXE goes to STAMP_DOS_TEST_DIR, apart from the
# product.
function(stamp_program name)
  cmake_parse_arguments(P "STATIC;INSTALL;TEST" "OUTPUT_NAME;OUTPUT_DIRECTORY"
                        "SOURCES;LIBS;LINK_OPTIONS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(P_LINK_OPTIONS)
    target_link_options(${name} PRIVATE ${P_LINK_OPTIONS})
  endif()
  if(P_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
  if(P_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  endif()
  if(STAMP_DOS_TARGET)
    # The link makes NAME.elf here, with its map; its loaded sections
    # are the .EXE file.
    set(script "${STAMP_ROOT}/dos/exe_dos.ld")
    set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
    if(P_TEST)
      set(exe "${STAMP_DOS_TEST_DIR}/${name}.EXE")
    else()
      set(exe "${STAMP_DOS_OUTPUT_DIR}/${name}.EXE")
    endif()
    target_link_options(${name} PRIVATE -T ${script} -Map=${map})
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      SUFFIX ".elf"
      LINK_DEPENDS "${script}"
      STAMP_DOS_EXE "${exe}")
    # The memory budget, from the linker's map: a program that outgrows
    # it fails the build here.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${exe}
      COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DPROGRAM=${name}.EXE
              -DEXE=${exe} -DREPORT=${STAMP_DOS_TEST_DIR}/${name}.SIZES
              -P ${STAMP_ROOT}/dos/cmake/dos_budget.cmake
      BYPRODUCTS "${exe}" "${STAMP_DOS_TEST_DIR}/${name}.SIZES"
      VERBATIM)
    if(NOT P_TEST)
      set_property(GLOBAL APPEND PROPERTY STAMP_PROGRAMS ${name})
    endif()
    return()
  endif()
  # A static program starts without the dynamic loader: a run costs about
  # as much as starting /bin/true. The sanitizers need the dynamic runtime.
  if(P_STATIC AND STAMP_STATIC_PROGRAMS AND NOT STAMP_SANITIZE)
    target_link_options(${name} PRIVATE -static)
  endif()
  if(P_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION bin)
  endif()
endfunction()
