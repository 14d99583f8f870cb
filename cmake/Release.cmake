# The shipped form of the libraries (QUORLIN_RELEASE: presets release and win32-release).
# Included before the targets, so that every object of ours is built the same way.
#
# - Optimised with debug information (-O2 -g -DNDEBUG); the debug information is split off
#   into a symbol file beside each shipped library (quorlin_shipped_library below).
# - Hardened as far as gcc and MinGW-w64 can for a 32-bit DLL: stack protector (its runtime,
#   libssp, linked statically into our DLLs with the rest of the runtime), _FORTIFY_SOURCE
#   (glibc, and MinGW-w64's own checked functions), ASLR (--dynamicbase, relocations kept)
#   and DEP (--nxcompat) stated explicitly; natively also full RELRO and a non-executable
#   stack. Control Flow Guard and SafeSEH are not to be had from this toolchain (README).
# - Reproducible: no build folder in the objects (-ffile-prefix-map) and no time stamp in
#   the PE header (--no-insert-timestamp); the archives are deterministic by Debian's
#   binutils default; the version resource carries none.
option(QUORLIN_RELEASE "Build the shipped form: hardened, reproducible, symbols apart" OFF)

# quorlin_shipped_library(<target> <description>): <target> is one of the libraries that
# ship (the SDK's install, the release artifact; the global property QUORLIN_SHIPPED_TARGETS
# lists them). It gets a version resource on Windows (cmake/Version.cmake) and, in a release
# build, its symbols apart: after each link its debug information goes to <file>.debug
# beside it and the library keeps only a debug link naming that file (gdb, also under wine,
# and crash tools follow it); the library itself is stripped, so what the tests load is the
# library as shipped. Called in the target's own folder (a post-build step must be).
function(quorlin_shipped_library target description)
  set_property(GLOBAL APPEND PROPERTY QUORLIN_SHIPPED_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY QUORLIN_DESCRIPTION "${description}")
  quorlin_version_resource(${target} "${description}")
  if(NOT QUORLIN_RELEASE)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy not found: the symbols cannot be split off")
  endif()
  # objcopy writes a PE file anew and stamps it with the time unless SOURCE_DATE_EPOCH says
  # otherwise; 0, as the linker leaves it (--no-insert-timestamp).
  # The link map names every archive member and object that went in: the third-party
  # notices are made from it (scripts/notices).
  target_link_options(${target} PRIVATE "LINKER:-Map=${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  set_property(TARGET ${target} PROPERTY QUORLIN_LINK_MAP ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  set(file $<TARGET_FILE:${target}>)
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug ${file} ${file}.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()

if(NOT QUORLIN_RELEASE)
  return()
endif()
if(QUORLIN_SANITIZE)
  message(FATAL_ERROR "QUORLIN_RELEASE and QUORLIN_SANITIZE do not go together")
endif()

# The source folder becomes ".", the build folder (also the compiler's working folder, even
# when it lies inside the source folder: the later map wins) "./build".
add_compile_options(-g -fstack-protector-strong
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=./build")
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(-fstack-protector-strong)
if(QUORLIN_WINDOWS)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp)
else()
  add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()
