# sweep_with_tests: whether the GoogleTest tests are built, from SWEEP_TESTS.
# AUTO looks for GoogleTest and says so when it goes on without it.
set(sweep_with_tests OFF)
if(SWEEP_TESTS STREQUAL "AUTO")
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(sweep_with_tests ON)
  else()
    message(STATUS "GoogleTest not found (Debian: libgtest-dev): building the programs and their "
                   "models without the tests")
  endif()
elseif(SWEEP_TESTS)
  find_package(GTest REQUIRED)
  set(sweep_with_tests ON)
endif()
if(sweep_with_tests)
  enable_testing()
  include(GoogleTest)
endif()
