# The demo: a fresh sample board in BOARD_DIR, stampin and stampout run
# there one after the other, and the activity.log they wrote.
# Run by the `demo` target with BOARD_DIR, MAKE_BOARD, STAMPIN, STAMPOUT.
file(REMOVE_RECURSE "${BOARD_DIR}")
execute_process(COMMAND "${MAKE_BOARD}" "${BOARD_DIR}"
                COMMAND_ERROR_IS_FATAL ANY)

foreach(program IN ITEMS STAMPIN STAMPOUT)
  get_filename_component(name "${${program}}" NAME)
  message("\n---- ${name} (in ${BOARD_DIR})")
  execute_process(COMMAND "${${program}}"
                  WORKING_DIRECTORY "${BOARD_DIR}"
                  RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${name} ended with exit code ${code}")
  endif()
endforeach()

message("\n---- ${BOARD_DIR}/activity.log")
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat
                        "${BOARD_DIR}/activity.log"
                COMMAND_ERROR_IS_FATAL ANY)
