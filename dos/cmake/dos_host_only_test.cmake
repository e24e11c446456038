# The DOS build compiles none of the platform's host-only halves: no
# object of platform/posix/ or platform/emulation/ is in the link of any
# DOS program (each program's map names the objects it was made of, and
# must name the DOS host's), and each header of platform/emulation/
# refuses STAMP_PLATFORM_DOS while it compiles without it.
# cmake -DSCRATCH=DIR -DMAPS=DIR -DCXX=compiler -DROOT=DIR -DBUILT=ON|OFF
#       "-DPROGRAMS=NAME;..." -P dos_host_only_test.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(failures 0)

if(BUILT)
  foreach(program IN LISTS PROGRAMS)
    set(map "${MAPS}/${program}.map")
    if(NOT EXISTS "${map}")
      message("FAIL: ${map} is missing: build the DOS programs")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    file(READ "${map}" text)
    if(NOT text MATCHES "platform/dos/dos_host_[a-z]+\\.cc")
      message("FAIL: ${program}'s map names no DOS host: not a link map?")
      math(EXPR failures "${failures} + 1")
    endif()
    string(REGEX MATCHALL "[^ \n]*platform/(posix|emulation)/[^ \n]*"
           host_only "${text}")
    if(host_only)
      list(REMOVE_DUPLICATES host_only)
      message("FAIL: ${program} is linked with ${host_only}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
else()
  message("The DOS programs were not built: only the headers are checked.")
endif()

file(GLOB headers RELATIVE "${ROOT}" "${ROOT}/platform/emulation/*.h")
if(NOT headers)
  message("FAIL: no header in ${ROOT}/platform/emulation")
  math(EXPR failures "${failures} + 1")
endif()
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER "${header}" probe)
  set(source "${SCRATCH}/${probe}.cc")
  file(WRITE "${source}" "#include \"${header}\"\n")
  execute_process(
    COMMAND "${CXX}" -std=c++17 -fsyntax-only "-I${ROOT}" "${source}"
    RESULT_VARIABLE host_result ERROR_VARIABLE host_errors)
  if(NOT host_result EQUAL 0)
    message("FAIL: ${header} does not compile on the host: ${host_errors}")
    math(EXPR failures "${failures} + 1")
  endif()
  execute_process(
    COMMAND "${CXX}" -std=c++17 -fsyntax-only -DSTAMP_PLATFORM_DOS
            "-I${ROOT}" "${source}"
    RESULT_VARIABLE dos_result ERROR_VARIABLE dos_errors)
  if(dos_result EQUAL 0 OR
     NOT dos_errors MATCHES "is not part of the DOS build")
    message("FAIL: ${header} compiles with STAMP_PLATFORM_DOS: ${dos_errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
