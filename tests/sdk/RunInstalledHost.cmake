# The installed SDK as a host developer uses it: install the build into a fresh folder, build
# both example hosts against it with find_package(Quorlin), run each with the installed
# plug-in.
#   cmake -DBUILD_DIR=... -DEXAMPLES_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#         -DCXX_COMPILER=... [-DTOOLCHAIN=...] [-DEMULATOR=wine] [-DEXE_SUFFIX=.exe]
#         -P RunInstalledHost.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SdkSteps.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
sdk_install(${BUILD_DIR} ${WORK_DIR}/sdk)
sdk_run_hosts(${EXAMPLES_DIR} ${WORK_DIR}/build ${WORK_DIR}/sdk)
