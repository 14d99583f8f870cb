# Warnings for our own targets. Third-party headers come in as SYSTEM includes, so
# their warnings do not count.
add_library(quorlin_warnings INTERFACE)
target_compile_options(quorlin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wunused -Wformat=2 -Wformat-security
  -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough
  # C++ only: the C hosts (examples/, tests/boundary) take the rest.
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
# gcc's flow analysis reports "may be used uninitialized" inside libstdc++ and Boost
# templates once sanitizer instrumentation is inlined; clang, which the sanitizer presets
# use, does not. The warning stays on for every ordinary build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND QUORLIN_SANITIZE)
  target_compile_options(quorlin_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
if(QUORLIN_WERROR)
  target_compile_options(quorlin_warnings INTERFACE -Werror)
endif()

# quorlin_target(<target>): the settings every target of ours shares.
function(quorlin_target target)
  target_link_libraries(${target} PRIVATE quorlin_warnings)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()
