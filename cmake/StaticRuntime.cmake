# quorlin_static_runtime(<target>): a DLL of ours that carries its own C++ runtime.
#
# On the win32 target the C++ runtime, the unwinder and the thread library are linked in
# statically, so that the DLL imports only system DLLs and our own: a host then ships no
# MinGW runtime beside it, and no other module's copy of that runtime can collide with
# ours. No exception crosses such a DLL's boundary (each DLL has its own unwinder).
# platform/crt/UnwindFrames.cpp is made the DLL's first object: it registers the DLL's
# unwind records with the DLL's own unwinder when the start-up code gave them to a shared
# one already loaded in the process. Elsewhere this changes nothing.
function(quorlin_static_runtime target)
  if(NOT (QUORLIN_WINDOWS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set_property(TARGET ${target} PROPERTY SOURCES
    ${PROJECT_SOURCE_DIR}/platform/crt/UnwindFrames.cpp ${sources})
  target_link_options(${target} PRIVATE -static)
endfunction()
