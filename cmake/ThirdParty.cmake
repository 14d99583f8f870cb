# Header-only libraries from Debian's packages. The win32 build cannot put /usr/include
# on its search path (its C library headers would shadow MinGW's), so each library's
# folder is linked into one folder of the build and that folder is used by both builds.
set(QUORLIN_3RD ${CMAKE_BINARY_DIR}/thirdparty/include)
file(MAKE_DIRECTORY ${QUORLIN_3RD})
foreach(lib rapidxml boost nlohmann utf8cpp)
  if(EXISTS /usr/include/${lib} AND NOT EXISTS ${QUORLIN_3RD}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${QUORLIN_3RD}/${lib} SYMBOLIC)
  endif()
endforeach()
add_library(thirdparty_headers INTERFACE)
target_include_directories(thirdparty_headers SYSTEM INTERFACE ${QUORLIN_3RD})

# quorlin_third_party_sources(<source>...): sources of the calling folder that use the
# inline code of these headers directly. gcc's flow analysis reports a possible null
# dereference that it finds in inlined code at the line of the header the code comes from,
# system header or not: in an optimised build a rapidxml accessor called on a pointer that
# gcc cannot prove non-null (value() on first_attribute(...), say) fails the build at a
# line of rapidxml. Those sources go without that one warning; the rest of ours keep it.
function(quorlin_third_party_sources)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-null-dereference)
  endif()
endfunction()

if(WIN32)
  set(QUORLIN_WINDOWS ON)
else()
  set(QUORLIN_WINDOWS OFF)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()

# The MinGW C++ runtime DLLs go beside our binaries for the programs that use them (the
# test programs and the reference host, linked with the shared runtime). Our DLLs do not:
# each carries its own copy (cmake/StaticRuntime.cmake), so that a host ships none of these
# and a process that has loaded them anyway still works (the tests run both ways).
if(QUORLIN_WINDOWS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(quorlin_mingw_runtime)
  # libssp: the stack protector's runtime, for the programs of a release build.
  foreach(dll libstdc++-6.dll libwinpthread-1.dll libgcc_s_dw2-1.dll libgcc_s_sjlj-1.dll
              libgcc_s_seh-1.dll libssp-0.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The compiler echoes the bare name back when it has no such file.
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
      file(REAL_PATH "${found}" found)
      list(APPEND quorlin_mingw_runtime "${found}")
    endif()
  endforeach()
  list(LENGTH quorlin_mingw_runtime count)
  if(count LESS 3)
    message(FATAL_ERROR "MinGW runtime DLLs not found (have: ${quorlin_mingw_runtime})")
  endif()
  file(COPY ${quorlin_mingw_runtime} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  message(STATUS "MinGW runtime copied beside the binaries: ${quorlin_mingw_runtime}")
endif()
