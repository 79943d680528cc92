# Runs the program where no WebView2 Runtime is installed and checks its start-up stop: exit code
# 101 and one line on the error stream that names the missing runtime and the loader's answer.
# (Lines of wine's own on that stream are not the program's.)
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(expected "mirelo: the Microsoft Edge WebView2 Runtime is not installed (the WebView2 loader answered 0x80070002)")
if(NOT code EQUAL 101)
  message(FATAL_ERROR "exit code ${code}, not 101; error stream:\n${err}")
endif()
string(REGEX MATCHALL "(^|\n)mirelo[^\n]*" lines "${err}")
list(LENGTH lines count)
string(STRIP "${lines}" line)
if(NOT count EQUAL 1 OR NOT line STREQUAL expected)
  message(FATAL_ERROR "error stream:\n[${err}]\nexpected the one line:\n[${expected}]")
endif()
message(STATUS "exit code 101: ${line}")
