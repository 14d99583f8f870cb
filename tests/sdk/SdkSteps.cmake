# The steps of the installed-SDK tests, for cmake -P scripts that include this file.
cmake_minimum_required(VERSION 3.25)

# run(<command>...): runs the command, fails the script when it fails; its output in
# `run_output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# sdk_install(<build dir> <prefix>): installs the build into a fresh prefix and checks that
# the tree holds the contract, the libraries and the package, and no MinGW runtime DLL.
function(sdk_install build prefix)
  file(REMOVE_RECURSE ${prefix})
  run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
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
endfunction()

# sdk_configure(<source> <binary> <prefix> [-D...]...): configures a project against the SDK
# at <prefix> with the build's compilers (TOOLCHAIN, C_COMPILER, CXX_COMPILER, GENERATOR;
# EXE_SUFFIX is the programs' file suffix).
function(sdk_configure source binary prefix)
  set(configure ${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Debug ${ARGN})
  if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  else()
    list(APPEND configure -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  endif()
  run(${configure})
  run(${CMAKE_COMMAND} --build ${binary})
endfunction()

# sdk_run_hosts(<examples source> <binary> <prefix>): builds both example hosts against the
# SDK at <prefix> and runs each with the plug-in that the package names (under EMULATOR
# when set); each must go from Register to Unregister, play the demo's sign-in and report
# success.
function(sdk_run_hosts source binary prefix)
  sdk_configure(${source} ${binary} ${prefix})
  file(READ ${binary}/plugin-path.txt plugin)
  if(NOT EXISTS "${plugin}")
    message(FATAL_ERROR "Quorlin_PLUGIN names no file: '${plugin}'")
  endif()
  if(EMULATOR)
    execute_process(COMMAND winepath -w ${plugin} OUTPUT_VARIABLE plugin
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  foreach(host minimal-host minimal-host-cpp)
    run(${EMULATOR} ${binary}/${host}${EXE_SUFFIX} ${plugin} a.example)
    message(STATUS "${host}:\n${run_output}")
    # The simulated client shipped beside the plug-in plays its demo for these hosts too.
    foreach(expected "type=\"setup\"" "banner: seen" "sign-in: seen" "statistics: seen"
        "disconnected: seen" "Stop: 0" "stop complete" "Unregister: 0" "done")
      string(FIND "${run_output}" "${expected}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "the output of ${host} lacks '${expected}'")
      endif()
    endforeach()
  endforeach()
endfunction()
