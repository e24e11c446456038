# The layering check: a module may call what Host declares and the
# platform's modules, never the platform's own services.
#   cmake -DCXX=<compiler> -DROOT=<source root> -P check.cmake
# module_calls.cc must compile as it stands and must fail, for a private
# member or an inaccessible base, with each PRIVATE_CALL; and no module
# outside platform/ may include platform_services.h.
set(source ${ROOT}/platform/layering/module_calls.cc)
set(flags -std=c++17 -fsyntax-only -Wall -Werror -I${ROOT})

execute_process(COMMAND ${CXX} ${flags} -DPRIVATE_CALL=0 ${source}
                RESULT_VARIABLE code ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the module's public calls do not compile:\n${errors}")
endif()

foreach(case 1 2 3 4 5 6)
  execute_process(COMMAND ${CXX} ${flags} -DPRIVATE_CALL=${case} ${source}
                  RESULT_VARIABLE code ERROR_VARIABLE errors)
  if(code EQUAL 0)
    message(FATAL_ERROR "private call ${case} compiles")
  endif()
  if(NOT errors MATCHES "private|inaccessible")
    message(FATAL_ERROR "private call ${case} fails for another reason:\n"
                        "${errors}")
  endif()
endforeach()

foreach(module activitylog bbsfiles layout report sharedio stampin stampout
               stampreport syslog)
  file(GLOB_RECURSE files ${ROOT}/${module}/*.cc ${ROOT}/${module}/*.h)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "platform/platform_services\\.h")
    if(lines)
      message(FATAL_ERROR "${file} reaches the platform's own services")
    endif()
  endforeach()
endforeach()
message(STATUS "modules reach only the host's public calls")
