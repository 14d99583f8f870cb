# Plays the demo through the reference host and checks its exit status and its output.
# Called by ctest as a script (cmake -P), so that it works the same natively and under wine:
#
#   cmake -DHOST=<quorlin-host> -DEMULATOR=<wine, or empty> -DARGS=<a|b|c>
#         -DEXIT=<status> -DMATCH=<regex|regex> -DOUT=<file for the output>
#         -P RunDemo.cmake
#
# ARGS are the demo's arguments after "demo", MATCH regular expressions that the output
# (standard output, then standard error) must each match ("|" between them, so a regex
# here has no "|" of its own). The output of the run is kept in OUT for reading.
cmake_minimum_required(VERSION 3.25)

foreach(var HOST EXIT OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunDemo.cmake needs -D${var}=...")
  endif()
endforeach()

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
# Output goes to files: services that wine leaves running would hold a pipe open.
execute_process(
  COMMAND ${emulator} "${HOST}" demo ${args}
  OUTPUT_FILE "${OUT}.out"
  ERROR_FILE "${OUT}.err"
  RESULT_VARIABLE rc
  TIMEOUT 120)
file(READ "${OUT}.out" out)
file(READ "${OUT}.err" err)
string(REPLACE "\r\n" "\n" text "${out}${err}")
file(WRITE "${OUT}" "${text}")

set(failed FALSE)
if(NOT rc STREQUAL EXIT)
  message(SEND_ERROR "the demo ended with ${rc}, expected ${EXIT}")
  set(failed TRUE)
endif()
string(REPLACE "|" ";" matches "${MATCH}")
foreach(m IN LISTS matches)
  if(NOT text MATCHES "${m}")
    message(SEND_ERROR "the demo's output does not match: ${m}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the demo's output is in ${OUT}")
endif()
