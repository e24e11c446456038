# The demo: a fresh two-node sample board laid out as a real board is
# (drive C: in BOARD_DIR, DataPath C:\SLBBS\DATA\, one directory per
# node), stampin and stampout run on each node in turn, and the
# activity.log that each node wrote, then the bulletin of both nodes'
# calls, made in node 1's directory (whose CONFIG.SL2 gives the date
# order). Every command is printed as a sysop would type it. The sample's
# calls began a few minutes before it was written, so they are calls of
# minutes.
# Then where the DOS archive is, when the DOS programs were built.
# Run by the `demo` target with BOARD_DIR, MAKE_BOARD, STAMPIN, STAMPOUT,
# STAMP_REPORT and DOS_ARCHIVE.
file(REMOVE_RECURSE "${BOARD_DIR}")
set(data_path "C:\\SLBBS\\DATA\\")
message("---- stamp-sample-board --data-path='${data_path}' --nodes=2 "
        "${BOARD_DIR}")
execute_process(COMMAND "${MAKE_BOARD}" "--data-path=${data_path}"
                        --nodes=2 "${BOARD_DIR}"
                COMMAND_ERROR_IS_FATAL ANY)

foreach(node IN ITEMS 1 2)
  set(node_dir "${BOARD_DIR}/SLBBS/NODE${node}")
  message("\n---- node ${node}:\n"
          "export DOS_DRIVE_C=${BOARD_DIR}\n"
          "cd ${node_dir}")
  foreach(program IN ITEMS STAMPIN STAMPOUT)
    get_filename_component(name "${${program}}" NAME)
    message("\n$ ${name}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env
                            "DOS_DRIVE_C=${BOARD_DIR}" "${${program}}"
                    WORKING_DIRECTORY "${node_dir}"
                    RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${name} ended with exit code ${code}")
    endif()
  endforeach()
  message("\n$ cat activity.log")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat
                          "${node_dir}/activity.log"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
message("\nBoth entries carry the note of the board's last logon record "
        "(node 1's), whichever node wrote it.")

set(node_dir "${BOARD_DIR}/SLBBS/NODE1")
get_filename_component(name "${STAMP_REPORT}" NAME)
message("\n---- the bulletin of both nodes, in node 1's directory:\n"
        "cd ${node_dir}\n"
        "\n$ ${name} activity.log ../NODE2/activity.log")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env
                        "DOS_DRIVE_C=${BOARD_DIR}" "${STAMP_REPORT}"
                        activity.log ../NODE2/activity.log
                WORKING_DIRECTORY "${node_dir}"
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${name} ended with exit code ${code}")
endif()

if(EXISTS "${DOS_ARCHIVE}")
  get_filename_component(dos_dir "${DOS_ARCHIVE}" DIRECTORY)
  message("\nThe DOS programs are in ${dos_dir}, with the archive "
          "${DOS_ARCHIVE}: its SAMPLE\\SAMPLE.BAT runs a two-node sample "
          "board under DOS (see its STAMP.TXT).")
else()
  message("\nThe DOS programs were not built (see the configure step's "
          "warning).")
endif()
