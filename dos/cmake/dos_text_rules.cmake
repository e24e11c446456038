# The rules for the text files of the DOS archive, as DOS boards expect
# them: every line ends with CR LF, holds printable ASCII only, and fits a
# given width; FILE_ID.DIZ also has at most 10 lines.
#
# dos_text_problem(FILE MAX_COLUMNS MAX_LINES RESULT): RESULT is empty when
# FILE keeps the rules, else the first problem found. MAX_LINES 0 means no
# limit.
function(dos_text_problem file max_columns max_lines result)
  set(${result} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}")
    set(${result} "${file} is missing" PARENT_SCOPE)
    return()
  endif()
  # Read as bytes: a text read would lose the carriage returns.
  file(READ "${file}" hex HEX)
  if(hex STREQUAL "")
    set(${result} "${file} is empty" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(line 1)
  set(columns 0)
  set(previous "")
  foreach(byte IN LISTS bytes)
    if(byte STREQUAL "0a")
      if(NOT previous STREQUAL "0d")
        set(${result} "${file} line ${line} ends with LF alone, not CR LF"
            PARENT_SCOPE)
        return()
      endif()
      if(columns GREATER max_columns)
        string(CONCAT problem "${file} line ${line} is ${columns} columns, "
                              "more than ${max_columns}")
        set(${result} "${problem}" PARENT_SCOPE)
        return()
      endif()
      math(EXPR line "${line} + 1")
      set(columns 0)
    elseif(previous STREQUAL "0d")
      set(${result} "${file} line ${line} has a CR without LF" PARENT_SCOPE)
      return()
    elseif(NOT byte STREQUAL "0d")
      # Two lower-case hex digits compare as their values do.
      if(byte STRLESS "20" OR byte STRGREATER "7e")
        set(${result}
            "${file} line ${line} holds byte 0x${byte}, not printable ASCII"
            PARENT_SCOPE)
        return()
      endif()
      math(EXPR columns "${columns} + 1")
    endif()
    set(previous "${byte}")
  endforeach()
  if(NOT previous STREQUAL "0a")
    set(${result} "${file} line ${line} has no line end" PARENT_SCOPE)
    return()
  endif()
  math(EXPR lines "${line} - 1")
  if(max_lines GREATER 0 AND lines GREATER max_lines)
    set(${result} "${file} has ${lines} lines, more than ${max_lines}"
        PARENT_SCOPE)
  endif()
endfunction()

# The limits of the archive's two texts.
set(DOS_MANUAL_COLUMNS 79)
set(DOS_DIZ_COLUMNS 45)
set(DOS_DIZ_LINES 10)
