# Each installed header compiles on its own against the installed include folder alone
# (headers/CMakeLists.txt): a header that includes one that was not installed fails here.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         [-DTOOLCHAIN=...] -DC_HEADERS=a.h,b.h -P CompileInstalledHeaders.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SdkSteps.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
sdk_install(${BUILD_DIR} ${WORK_DIR}/sdk)
sdk_configure(${CMAKE_CURRENT_LIST_DIR}/headers ${WORK_DIR}/build ${WORK_DIR}/sdk
  "-DQUORLIN_C_HEADERS=${C_HEADERS}")
