# Runs one scenario through the reference host and compares its transcript with the
# expected one. Called by ctest as a script (cmake -P), so that it works the same for the
# native build and for the win32 build under wine:
#
#   cmake -DHOST=<quorlin-host> -DEMULATOR=<wine, or empty> -DSCENARIO=<name.jsonl>
#         -DINTERFACE=<cpp|c> -DACTUAL=<file for the transcript> -P RunScenario.cmake
#
# The expected transcript is <name>.expected.jsonl beside the scenario, or, for the C
# interface, <name>.c.expected.jsonl when the C table legitimately answers differently.
# Before the comparison both sides are normalised:
# - time stamps (timestamp="...") become "*": they name the moment of the run;
# - protected texts (the plug-in's hex form of a sensitive text: 64 or more hex digits)
#   become {protected}, and the sizes that Encrypt and Decrypt report become "*": the data
#   protection uses a fresh key in every process and another scheme on Windows;
# - with the C interface, the C shim's own information records (its creation and
#   disposal) are left out: they are the only records the object interface cannot have.
# The exit status must be 1 when the expected transcript holds an error record, else 0.
# The normalised transcript of the run is written to ACTUAL, for reading (and, after
# reading, for adopting as the expectation).

cmake_minimum_required(VERSION 3.25)

foreach(var HOST SCENARIO INTERFACE ACTUAL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunScenario.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(dir "${SCENARIO}" DIRECTORY)
get_filename_component(file "${SCENARIO}" NAME)
string(REGEX REPLACE "\\.jsonl$" "" name "${file}")
set(expected_file "${dir}/${name}.expected.jsonl")
if(INTERFACE STREQUAL "c" AND EXISTS "${dir}/${name}.c.expected.jsonl")
  set(expected_file "${dir}/${name}.c.expected.jsonl")
endif()

set(NL "\n")

function(normalise text out)
  set(t "${NL}${text}")
  # Windows line ends, should any come through.
  string(REPLACE "\r${NL}" "${NL}" t "${t}")
  string(REGEX REPLACE [[(timestamp=\\")[^"]*(\\")]] [[\1*\2]] t "${t}")
  string(REPEAT "[0-9a-f]" 64 hex64)
  string(REGEX REPLACE "${hex64}[0-9a-f]*" "{protected}" t "${t}")
  string(REGEX REPLACE [[("step":"(en|de)crypt","code":-?[0-9]+,"size":)[0-9]+]] [[\1"*"]]
         t "${t}")
  if(INTERFACE STREQUAL "c")
    string(REGEX REPLACE
           "${NL}{\"log\":{\"level\":\"I\",\"function\":\"[^\"]*\",\"source\":\"gui_sdk/src/Plugins/PresentationPluginCommon/[^${NL}]*"
           "" t "${t}")
  endif()
  # One line end after the last record, none before the first.
  string(REGEX REPLACE "^${NL}+" "" t "${t}")
  string(REGEX REPLACE "${NL}+$" "" t "${t}")
  set(${out} "${t}${NL}" PARENT_SCOPE)
endfunction()

# Line `index` (from 1) of `text`, without CMake lists (records hold ';' and brackets).
function(line_of text index out)
  set(pos 0)
  set(n 1)
  string(LENGTH "${text}" len)
  while(n LESS index AND pos LESS len)
    string(SUBSTRING "${text}" ${pos} -1 rest)
    string(FIND "${rest}" "${NL}" nl)
    if(nl EQUAL -1)
      set(pos ${len})
    else()
      math(EXPR pos "${pos} + ${nl} + 1")
    endif()
    math(EXPR n "${n} + 1")
  endwhile()
  if(pos GREATER_EQUAL len)
    set(${out} "(no line ${index})" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" ${pos} -1 rest)
  string(FIND "${rest}" "${NL}" nl)
  if(nl GREATER -1)
    string(SUBSTRING "${rest}" 0 ${nl} rest)
  endif()
  set(${out} "${rest}" PARENT_SCOPE)
endfunction()

function(shortened text out)
  string(LENGTH "${text}" len)
  if(len GREATER 600)
    string(SUBSTRING "${text}" 0 600 text)
    string(APPEND text " ...")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The output goes to files, not pipes: processes that the emulator leaves running (wine's
# own services, when the first test starts them) keep a pipe open, and the run would then
# be waited for until its time limit.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} "${HOST}" run "${SCENARIO}" --interface ${INTERFACE}
  OUTPUT_FILE "${ACTUAL}.out"
  ERROR_FILE "${ACTUAL}.err"
  RESULT_VARIABLE rc
  TIMEOUT 120)
file(READ "${ACTUAL}.out" out)
file(READ "${ACTUAL}.err" err)

normalise("${out}" actual)
file(WRITE "${ACTUAL}" "${actual}")

if(NOT EXISTS "${expected_file}")
  message(FATAL_ERROR "no expected transcript ${expected_file}; this run's is in ${ACTUAL}")
endif()
file(READ "${expected_file}" expected_text)
normalise("${expected_text}" expected)

set(want_rc 0)
string(FIND "${NL}${expected}" "${NL}{\"error\":" has_error)
if(has_error GREATER -1)
  set(want_rc 1)
endif()

if(NOT actual STREQUAL expected)
  # The first line that differs, for the report.
  set(i 1)
  while(TRUE)
    line_of("${actual}" ${i} a)
    line_of("${expected}" ${i} e)
    if(NOT a STREQUAL e OR a MATCHES "^\\(no line ")
      break()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  shortened("${a}" a)
  shortened("${e}" e)
  message(FATAL_ERROR
    "transcript of ${file} (${INTERFACE}) differs from ${expected_file} at line ${i}\n"
    "expected: ${e}\n"
    "actual:   ${a}\n"
    "the whole transcript: ${ACTUAL}\n"
    "exit status ${rc}; standard error:\n${err}")
endif()
if(NOT rc STREQUAL want_rc)
  message(FATAL_ERROR "${file} (${INTERFACE}): exit status ${rc}, expected ${want_rc}\n${err}")
endif()
