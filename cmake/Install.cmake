# The installable SDK: `cmake --install <build> --prefix <dir>` puts in place
#   include/   the contract headers (gui_sdk/src/Plugins/PresentationPluginCommon/...)
#   bin/ (Windows) or lib/   the plug-in library and the platform libraries it needs beside
#              it; on 32-bit Windows no MinGW runtime DLL (our DLLs carry their own)
#   lib/cmake/Quorlin/   the package configuration for find_package(Quorlin)
# A host uses the headers and loads the plug-in at run time: nothing of it is linked.
include(CMakePackageConfigHelpers)

# Every header that an installed header includes is installed too (the SDK test compiles
# each one on its own against the installed folder alone). The C view compiles as C and as
# C++; the rest is C++ only.
set(QUORLIN_SDK_C_HEADERS
  PluginExport.h
  PresentationPluginCbasedMethods.h
  PresentationPluginExports.h)
set(QUORLIN_SDK_HEADERS
  ${QUORLIN_SDK_C_HEADERS}
  IPresentationCB.h
  IPresentationPlugin.h
  ITranslator.h
  Plugin.h
  PresentationBuffer.h
  ThreadTags.h)
set(QUORLIN_SDK_HEADER_DIR include/gui_sdk/src/Plugins/PresentationPluginCommon)
list(TRANSFORM QUORLIN_SDK_HEADERS PREPEND
  ${PROJECT_SOURCE_DIR}/gui_sdk/src/Plugins/PresentationPluginCommon/
  OUTPUT_VARIABLE quorlin_sdk_header_files)
install(FILES ${quorlin_sdk_header_files} DESTINATION ${QUORLIN_SDK_HEADER_DIR})

if(QUORLIN_WINDOWS)
  set(quorlin_library_dir bin)
else()
  set(quorlin_library_dir lib)
endif()
# The files as built: their run path ($ORIGIN) already finds each other in one folder.
foreach(target ${QUORLIN_SHIPPED_TARGETS})
  install(FILES $<TARGET_FILE:${target}> DESTINATION ${quorlin_library_dir})
endforeach()

set(QUORLIN_PLUGIN_FILE_NAME "$<TARGET_FILE_NAME:omt_vpnquorlin>")
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuorlinConfig.cmake.in
  ${CMAKE_BINARY_DIR}/sdk/QuorlinConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/sdk/QuorlinConfig.cmake
  INPUT ${CMAKE_BINARY_DIR}/sdk/QuorlinConfig.cmake.in)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/QuorlinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/sdk/QuorlinConfig.cmake
              ${CMAKE_BINARY_DIR}/sdk/QuorlinConfigVersion.cmake
  DESTINATION lib/cmake/Quorlin)
