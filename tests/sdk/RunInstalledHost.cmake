# cmake -DBUILD_DIR=... -DEXAMPLES_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       [-DTOOLCHAIN=...] [-DEMULATOR=wine] -P RunInstalledHost.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/sdk)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The installed tree holds the contract, the libraries and the package; nothing else.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
message(STATUS "installed: ${installed}")
foreach(required
    include/gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h
    include/gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h
    lib/cmake/Quorlin/QuorlinConfig.cmake)
  if(NOT EXISTS ${prefix}/${required})
    message(FATAL_ERROR "not installed: ${required}")
  endif()
endforeach()
foreach(file ${installed})
  if(file MATCHES "(libstdc\\+\\+|libgcc_s|libwinpthread)")
    message(FATAL_ERROR "a MinGW runtime DLL was installed: ${file}")
  endif()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Debug)
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
  list(APPEND configure -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# The plug-in's path as the package gives it.
file(READ ${WORK_DIR}/build/plugin-path.txt plugin)
if(NOT EXISTS "${plugin}")
  message(FATAL_ERROR "Quorlin_PLUGIN names no file: '${plugin}'")
endif()

if(EMULATOR)
  execute_process(COMMAND winepath -w ${plugin} OUTPUT_VARIABLE plugin
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  run(${EMULATOR} ${WORK_DIR}/build/minimal-host.exe ${plugin} a.example)
else()
  run(${WORK_DIR}/build/minimal-host ${plugin} a.example)
endif()
message(STATUS "${run_output}")
# The simulated client shipped beside the plug-in plays its demo for this host too.
foreach(expected "type=\"setup\"" "banner: seen" "sign-in: seen" "statistics: seen"
    "disconnected: seen" "Stop: 0" "stop complete" "Unregister: 0" "done")
  string(FIND "${run_output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the host's output lacks '${expected}'")
  endif()
endforeach()
