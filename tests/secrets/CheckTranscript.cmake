# Runs the secrets scenario through the reference host twice and checks its transcript:
# without --show-secrets the secret (in clear, or as the hex of its clear bytes) must be in
# no record; with --show-secrets it must be there (so that the first run cannot pass
# because the scenario never reached the secret). Called by ctest as a script:
#
#   cmake -DHOST=<quorlin-host> -DEMULATOR=<wine, or empty> -DSCENARIO=<file>
#         -DINTERFACE=<cpp|c> -DSECRET=<text> -P CheckTranscript.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var HOST SCENARIO INTERFACE SECRET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckTranscript.cmake needs -D${var}=...")
  endif()
endforeach()
set(command)
if(EMULATOR)
  string(REPLACE "|" ";" command "${EMULATOR}")
endif()
list(APPEND command "${HOST}" run "${SCENARIO}" --interface "${INTERFACE}")

# The hex of the secret's clear bytes (lower case, as the runtime's hex writer does).
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/secret-${INTERFACE}.txt" "${SECRET}")
file(READ "${CMAKE_CURRENT_BINARY_DIR}/secret-${INTERFACE}.txt" secret_hex HEX)
file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/secret-${INTERFACE}.txt")

function(run_host out status)
  execute_process(COMMAND ${command} ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  set(${out} "${output}${errors}" PARENT_SCOPE)
  set(${status} "${result}" PARENT_SCOPE)
endfunction()

run_host(masked status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quorlin-host run ended with ${status}:\n${masked}")
endif()
string(TOLOWER "${masked}" masked_lower)
set(failed FALSE)
string(REPLACE "\n" ";" lines "${masked}")
foreach(line ${lines})
  string(FIND "${line}" "${SECRET}" at)
  string(TOLOWER "${line}" lower)
  string(FIND "${lower}" "${secret_hex}" hex_at)
  if(NOT at EQUAL -1 OR NOT hex_at EQUAL -1)
    message(SEND_ERROR "the secret is in a transcript record: ${line}")
    set(failed TRUE)
  endif()
endforeach()

run_host(shown status --show-secrets)
string(FIND "${shown}" "${SECRET}" at)
if(at EQUAL -1)
  message(SEND_ERROR "with --show-secrets the secret is in no record: the scenario did not "
                     "reach it\n${shown}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "secrets in the transcript (interface ${INTERFACE})")
endif()
