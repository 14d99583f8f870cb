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

if(WIN32)
  set(QUORLIN_WINDOWS ON)
else()
  set(QUORLIN_WINDOWS OFF)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
