# Runs the secrets scenario through the reference host twice and checks its transcript:
# without --show-secrets the secret (in clear, or as the hex of its clear bytes) must be in
# no record; with --show-secrets it must be there (so that the first run cannot pass
# because the scenario never reached the secret). Called by ctest as a script:
#
#   cmake -DHOST=<quorlin-host> -DEMULATOR=<wine, or empty> -DSCENARIO=<file>
#         -DINTERFACE=<cpp|c> -DSECRET=<text> -DOUTPUT=<file prefix> -P CheckTranscript.cmake
#
# Verbose log records are on: they must be masked too. The transcripts go to files
# (<prefix>.masked, <prefix>.shown), not pipes: processes that the emulator leaves running
# keep a pipe open, and the run would be waited for until its time limit.
cmake_minimum_required(VERSION 3.25)

foreach(var HOST SCENARIO INTERFACE SECRET OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckTranscript.cmake needs -D${var}=...")
  endif()
endforeach()
set(command)
if(EMULATOR)
  string(REPLACE "|" ";" command "${EMULATOR}")
endif()
list(APPEND command "${HOST}" run "${SCENARIO}" --interface "${INTERFACE}")

set(ENV{WENDRAL_LOG_VERBOSE} "1")

# The hex of the secret's clear bytes (lower case, as the runtime's hex writer does).
file(WRITE "${OUTPUT}.secret" "${SECRET}")
file(READ "${OUTPUT}.secret" secret_hex HEX)
file(REMOVE "${OUTPUT}.secret")

function(run_host name out status)
  execute_process(COMMAND ${command} ${ARGN}
    OUTPUT_FILE "${OUTPUT}.${name}" ERROR_FILE "${OUTPUT}.${name}.err" RESULT_VARIABLE result)
  file(READ "${OUTPUT}.${name}" output)
  file(READ "${OUTPUT}.${name}.err" errors)
  set(${out} "${output}${errors}" PARENT_SCOPE)
  set(${status} "${result}" PARENT_SCOPE)
endfunction()

run_host(masked masked status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quorlin-host run ended with ${status}:\n${masked}")
endif()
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

run_host(shown shown status --show-secrets)
string(FIND "${shown}" "${SECRET}" at)
if(at EQUAL -1)
  message(SEND_ERROR "with --show-secrets the secret is in no record: the scenario did not "
                     "reach it\n${shown}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "secrets in the transcript (interface ${INTERFACE})")
endif()
