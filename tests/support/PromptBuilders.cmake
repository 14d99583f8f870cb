# quorlin_prompt_builders: the prompt descriptions that the test suites and the fuzz targets
# share. Included by tests/support/CMakeLists.txt and by fuzz/CMakeLists.txt (the fuzz build
# leaves the test suites out); the first inclusion defines the library.
if(NOT TARGET quorlin_prompt_builders)
  add_library(quorlin_prompt_builders STATIC ${CMAKE_CURRENT_LIST_DIR}/PromptBuilders.cpp)
  quorlin_target(quorlin_prompt_builders)
  target_link_libraries(quorlin_prompt_builders PUBLIC vpnapi)
endif()
