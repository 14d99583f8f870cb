# Builds both example hosts from an unpacked release (its examples/ and its package, with
# find_package(Quorlin)) and runs each under wine against the unpacked DLLs.
#   cmake -DPREFIX=<unpacked release> -DWORK_DIR=... -DTOOLCHAIN=... -P RunArtifactHosts.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../sdk/SdkSteps.cmake)

set(GENERATOR Ninja)
set(EMULATOR wine)
set(EXE_SUFFIX .exe)
file(REMOVE_RECURSE ${WORK_DIR})
sdk_run_hosts(${PREFIX}/examples ${WORK_DIR} ${PREFIX})
