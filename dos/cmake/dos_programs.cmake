# The DOS programs in the normal build: when the system g++ can generate
# 16-bit code (-m16, with the 32-bit headers of g++-multilib) and ld and
# objcopy are there, the DOS build in dos/ runs as a sub-build with its
# own toolchain (so that it inherits none of this build's options:
# sanitizers, -static, coverage). The programs and the archive land in
# ${STAMP_DOS_DIR}; the target dos_programs builds them, dos_dist the
# archive, whose path is ${STAMP_DOS_ARCHIVE} (named for the version:
# STAMP10.ZIP). What only the tests use, the DOS test programs and each
# program's sizes (NAME.SIZES), lands apart, in ${STAMP_DOS_TEST_DIR}.
option(STAMP_DOS_PROGRAMS "Build the DOS programs when g++ -m16 works" ON)
set(STAMP_DOS_DIR "${CMAKE_BINARY_DIR}/dos")
set(STAMP_DOS_TEST_DIR "${CMAKE_BINARY_DIR}/dos-test")
include(${CMAKE_SOURCE_DIR}/cmake/release_names.cmake)
stamp_dos_archive_name("${PROJECT_VERSION}" STAMP_DOS_ARCHIVE_NAME)
set(STAMP_DOS_ARCHIVE "${STAMP_DOS_DIR}/${STAMP_DOS_ARCHIVE_NAME}")
# Installed, and packaged, under share/stamp/dos: a Linux host that keeps
# a board's files often serves DOS nodes too.
set(STAMP_DOS_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/stamp/dos")
set(STAMP_DOS_INSTALLED_ARCHIVE
    "${CMAKE_INSTALL_FULL_DATADIR}/stamp/dos/${STAMP_DOS_ARCHIVE_NAME}")

set(dos_missing "")
if(STAMP_DOS_PROGRAMS)
  find_program(STAMP_DOS_CXX NAMES g++)
  find_program(STAMP_DOS_LD NAMES ld ld.bfd)
  find_program(STAMP_DOS_OBJCOPY NAMES objcopy)
  if(NOT STAMP_DOS_CXX OR NOT STAMP_DOS_LD OR NOT STAMP_DOS_OBJCOPY)
    set(dos_missing "g++ and binutils (apt-get install g++ binutils)")
  else()
    set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/dos_probe.cc")
    file(WRITE "${probe}"
         "#include <cstdint>\nuint16_t Probe() { return 1; }\n")
    execute_process(
      COMMAND "${STAMP_DOS_CXX}" -m16 -march=i386 -ffreestanding -std=c++17
              -c "${probe}" -o "${probe}.o"
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT probe_result EQUAL 0)
      set(dos_missing "g++-multilib (apt-get install g++-multilib): "
                      "g++ -m16 cannot compile <cstdint> without it")
      string(CONCAT dos_missing ${dos_missing})
    endif()
  endif()
else()
  set(dos_missing "nothing: STAMP_DOS_PROGRAMS is OFF")
endif()

if(dos_missing STREQUAL "")
  # The archive's sample board, made by this build's sample-board tool:
  # two nodes with their data beside them (DataPath ..\DATA\), so that it
  # runs wherever a sysop unpacks it, and both callers' records saying
  # that they logged on at 0:00 on 14 June 1995: the same archive from
  # every build, and no call that seems to run past midnight, whatever
  # the time of day that STAMPOUT writes.
  set(sample_dir "${CMAKE_BINARY_DIR}/dos-sample")
  set(sample_stamp "${sample_dir}/made")
  add_custom_command(OUTPUT "${sample_stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${sample_dir}/SAMPLE"
    COMMAND $<TARGET_FILE:stamp-sample-board> "--data-path=..\\DATA\\"
            --nodes=2 --call-date=1995-06-14 --call-time=00:00
            "${sample_dir}/SAMPLE"
    COMMAND ${CMAKE_COMMAND} -E touch "${sample_stamp}"
    DEPENDS stamp-sample-board
    COMMENT "The DOS archive's sample board"
    VERBATIM)
  add_custom_target(dos_sample_board DEPENDS "${sample_stamp}")

  include(ExternalProject)
  # Under make the sub-build is a sub-make, which shares the jobs of the
  # make that runs it; under any other generator it is held to 4 jobs.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(dos_build_command "$(MAKE)")
  else()
    set(dos_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4)
  endif()
  set(dos_products "${STAMP_DOS_ARCHIVE}")
  foreach(program IN LISTS STAMP_DOS_PROGRAM_NAMES)
    list(APPEND dos_products "${STAMP_DOS_DIR}/${program}.EXE"
                             "${STAMP_DOS_TEST_DIR}/${program}.SIZES")
  endforeach()
  # The real-DOS tier's contract probe, made apart from them.
  list(APPEND dos_products "${STAMP_DOS_TEST_DIR}/CONTRACT.EXE"
                           "${STAMP_DOS_TEST_DIR}/CONTRACT.SIZES")
  ExternalProject_Add(dos_build
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/dos"
    BINARY_DIR "${CMAKE_BINARY_DIR}/dos-subbuild"
    CMAKE_ARGS
      "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/dos/cmake/dos16-toolchain.cmake"
      "-DSTAMP_DOS_OUTPUT_DIR=${STAMP_DOS_DIR}"
      "-DSTAMP_DOS_TEST_DIR=${STAMP_DOS_TEST_DIR}"
      "-DSTAMP_WERROR=ON"
      "-DSTAMP_VERSION=${PROJECT_VERSION}"
      "-DSTAMP_SAMPLE_BOARD=${sample_dir}/SAMPLE"
      "-DSTAMP_SAMPLE_STAMP=${sample_stamp}"
    DEPENDS dos_sample_board
    BUILD_COMMAND ${dos_build_command}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dos_products}
    USES_TERMINAL_BUILD ON)
  add_custom_target(dos_programs DEPENDS dos_build)
  add_custom_target(dos_dist DEPENDS dos_build)
  install(FILES "${STAMP_DOS_ARCHIVE}" DESTINATION "${STAMP_DOS_INSTALL_DIR}")
  set(STAMP_DOS_BUILT ON)
else()
  message(WARNING "The DOS programs are not built. To build them install "
                  "${dos_missing}. The DOS tests fail until they are built.")
  foreach(target IN ITEMS dos_programs dos_dist)
    add_custom_target(${target}
      COMMAND ${CMAKE_COMMAND} -E echo
              "DOS programs not built: install ${dos_missing}"
      VERBATIM)
  endforeach()
  set(STAMP_DOS_BUILT OFF)
endif()
