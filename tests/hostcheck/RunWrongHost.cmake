# cmake -DHOST=... -DPLUGIN=... [-DCOMMAND_LINE=...] [-DEMULATOR=wine] -P RunWrongHost.cmake
# Runs the deliberately wrong host and checks that the plug-in's host checker names every
# breach it makes, once each, and ends with a summary.
cmake_minimum_required(VERSION 3.25)
set(command ${HOST} ${PLUGIN})
if(COMMAND_LINE)
  list(APPEND command ${COMMAND_LINE})
endif()
if(EMULATOR)
  set(command ${EMULATOR} ${command})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the wrong host failed (${rc}):\n${out}\n${err}")
endif()
foreach(breach
    "call from a callback" "Unregister before OnStopComplete" "Stop twice"
    "call after Unregister" "event for a handler not on the screen"
    "event fields differ from the submit list" "password not in protected form"
    "OnNotice kept the worker" "module never disposed")
  string(REGEX MATCHALL "Host check, breach \"${breach}\": [^\n]*Instead: [^\n]*docs/host-guide.md#"
         named "${err}")
  list(LENGTH named count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the breach \"${breach}\" was named ${count} times:\n${err}")
  endif()
endforeach()
if(NOT err MATCHES "Host check summary: [0-9]+ breaches: ")
  message(FATAL_ERROR "no summary at Unregister:\n${err}")
endif()
message(STATUS "every breach named")
