# The product's one version number is project(quorlin VERSION ...) in the top-level
# CMakeLists.txt. From it come the module's display version (QuorlinVersion.h, which
# GetDisplayVersion answers) and, on Windows, the version resource of each shipped DLL.
set(QUORLIN_COMPANY "Tovrin")
set(QUORLIN_PRODUCT "Quorlin VPN presentation plug-in")
set(QUORLIN_COPYRIGHT "Copyright (C) 2027 Tovrin")

configure_file(${PROJECT_SOURCE_DIR}/cmake/QuorlinVersion.h.in
  ${CMAKE_BINARY_DIR}/generated/QuorlinVersion.h @ONLY)

if(QUORLIN_WINDOWS)
  enable_language(RC)
endif()

# quorlin_version_resource(<target> <description>): on Windows, the target's VS_VERSIONINFO
# (file and product version, description, product, company, internal and original file
# name, copyright), compiled by windres from cmake/VersionInfo.rc.in. Elsewhere nothing.
function(quorlin_version_resource target description)
  if(NOT QUORLIN_WINDOWS)
    return()
  endif()
  string(REPLACE "." "," QUORLIN_VERSION_COMMAS "${PROJECT_VERSION}")
  set(QUORLIN_RC_DESCRIPTION "${description}")
  set(QUORLIN_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(QUORLIN_RC_INTERNAL_NAME "$<TARGET_FILE_PREFIX:${target}>$<TARGET_FILE_BASE_NAME:${target}>")
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc}.in @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()
