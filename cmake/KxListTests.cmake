# Run by the build right after a test program is linked (kx_discover_tests):
# the program lists its tests, and each becomes a ctest test of its own in
# CTEST_FILE, which ctest reads as it starts. With KX_NAMED, each of those
# tests (Suite.Test or Suite.*) must be among them. A listing that fails
# takes the program away, so that the next build links and lists it again
# rather than leave ctest an older list.
#   cmake -DTEST_TARGET=... -DTEST_EXECUTABLE=... -DCTEST_FILE=... [-DKX_NAMED=A.b;C.*]
#         (and GoogleTest's listing variables) -P KxListTests.cmake
cmake_policy(VERSION 3.25)
function(kx_listing_failed why)
  file(REMOVE "${TEST_EXECUTABLE}" "${CTEST_FILE}.new")
  message(FATAL_ERROR "${TEST_TARGET}: ${why}")
endfunction()
execute_process(COMMAND "${CMAKE_COMMAND}" "-DTEST_EXECUTABLE=${TEST_EXECUTABLE}" "-DTEST_EXECUTOR=${TEST_EXECUTOR}"
                        "-DTEST_WORKING_DIR=${TEST_WORKING_DIR}" "-DTEST_EXTRA_ARGS=${TEST_EXTRA_ARGS}"
                        "-DTEST_PROPERTIES=${TEST_PROPERTIES}" "-DTEST_PREFIX=${TEST_PREFIX}"
                        "-DTEST_SUFFIX=${TEST_SUFFIX}" "-DTEST_FILTER=${TEST_FILTER}" "-DTEST_LIST=${TEST_LIST}"
                        "-DTEST_DISCOVERY_TIMEOUT=${TEST_DISCOVERY_TIMEOUT}" "-DCTEST_FILE=${CTEST_FILE}.new"
                        -P "${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake"
                RESULT_VARIABLE _result OUTPUT_VARIABLE _said ERROR_VARIABLE _said)
if(NOT _result EQUAL 0)
  kx_listing_failed("its tests could not be listed:\n${_said}")
endif()
file(READ "${CTEST_FILE}.new" _listed)
foreach(_test ${KX_NAMED})
  if(NOT _test MATCHES "^([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+|\\*)$")
    kx_listing_failed("${_test} is not Suite.Test or Suite.*")
  endif()
  set(_suite ${CMAKE_MATCH_1})
  set(_case ${CMAKE_MATCH_2})
  if(_case STREQUAL "*")
    set(_case "[A-Za-z0-9_]+")
  endif()
  if(NOT _listed MATCHES "--gtest_filter=${_suite}\\.${_case}\\]")
    kx_listing_failed("the font runs name ${_test}, which the program does not define")
  endif()
endforeach()
file(RENAME "${CTEST_FILE}.new" "${CTEST_FILE}")
