# Runs the program where the web view cannot start and checks its start-up stop: exit code 101
# and the one line EXPECTED on the error stream. With ALONE set, the program runs from a folder
# of its own, without the WebView2 loader beside it. (Lines of wine's own on that stream are not
# the program's.)
set(program "${PROGRAM}")
get_filename_component(folder "${PROGRAM}" DIRECTORY)
if(ALONE)
  get_filename_component(name "${PROGRAM}" NAME)
  set(folder "${WORK}/alone")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY "${PROGRAM}" DESTINATION "${folder}")
  set(program "${folder}/${name}")
endif()
# Run from the program's folder: the loader is looked for nowhere else (not in a working folder
# that happens to hold one).
execute_process(COMMAND ${EMULATOR} ${program} WORKING_DIRECTORY "${folder}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT code EQUAL 101)
  message(FATAL_ERROR "exit code ${code}, not 101; error stream:\n${err}")
endif()
string(REGEX MATCHALL "(^|\n)mirelo[^\n]*" lines "${err}")
list(LENGTH lines count)
string(STRIP "${lines}" line)
if(NOT count EQUAL 1 OR NOT line STREQUAL EXPECTED)
  message(FATAL_ERROR "error stream:\n[${err}]\nexpected the one line:\n[${EXPECTED}]")
endif()
message(STATUS "exit code 101: ${line}")
