# The DOS build's own tests, run by the host build: the memory budget
# from the linker map, the archive's text limits, the release's names,
# and, when the DOS programs are built, the link of a small program, the
# archive itself, the memory figures of the documents and the absence of
# the host-only code from every DOS program.
if(STAMP_TESTS)
  set(scripts ${CMAKE_SOURCE_DIR}/dos/cmake)
  set(scratch ${CMAKE_BINARY_DIR}/dos-build-tests)
  add_test(NAME DosBuild.MemoryBudgetFromMap
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch}/budget
            -P ${scripts}/dos_budget_test.cmake)
  add_test(NAME DosBuild.ArchiveTextRules
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch}/texts
            -P ${scripts}/dos_text_rules_test.cmake)
  add_test(NAME DosBuild.LinkDropsWhatNothingReaches
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch}/link
            -DBUILT=${STAMP_DOS_BUILT} -P ${scripts}/dos_link_test.cmake)
  add_test(NAME DosBuild.ReleaseNames
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch}/names
            -P ${CMAKE_SOURCE_DIR}/cmake/release_names_test.cmake)
  add_test(NAME DosBuild.Archive
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch}/archive
            -DDOS_DIR=${STAMP_DOS_DIR} -DARCHIVE=${STAMP_DOS_ARCHIVE}
            -DVERSION=${PROJECT_VERSION} -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE
            -DBUILT=${STAMP_DOS_BUILT} "-DPROGRAMS=${STAMP_DOS_PROGRAM_NAMES}"
            -P ${scripts}/dos_archive_test.cmake)
  set(host_only_programs ${STAMP_DOS_PROGRAM_NAMES} CONTRACT)
  add_test(NAME DosBuild.CompilesNoHostOnlyCode
    COMMAND ${CMAKE_COMMAND} -DSCRATCH=${scratch}/host-only
            -DMAPS=${CMAKE_BINARY_DIR}/dos-subbuild -DCXX=${CMAKE_CXX_COMPILER}
            -DROOT=${CMAKE_SOURCE_DIR} -DBUILT=${STAMP_DOS_BUILT}
            "-DPROGRAMS=${host_only_programs}"
            -P ${scripts}/dos_host_only_test.cmake)
  add_test(NAME DosBuild.MemoryFiguresOfTheDocuments
    COMMAND ${CMAKE_COMMAND} -DSIZES_DIR=${STAMP_DOS_TEST_DIR}
            -DBUILT=${STAMP_DOS_BUILT} -DSOURCE=${CMAKE_SOURCE_DIR}
            -P ${scripts}/dos_memory_figures_test.cmake)
endif()
