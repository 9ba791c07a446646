# Host build: unit tests of the portable facilities and, when a Windows build
# is given, the end-to-end tests that run its executables under Wine.
find_package(GTest REQUIRED)
enable_testing()
include(GoogleTest)

# The Wine toolkit's portable part, its reader of Wine's trace.
add_subdirectory(tools/wine)

add_executable(unit_tests
  tests/unit/command_line_test.cpp
  tests/unit/environment_test.cpp
  tests/unit/folder_rights_test.cpp
  tests/unit/function_ref_test.cpp
  tests/unit/game_address_test.cpp
  tests/unit/path_test.cpp
  tests/unit/program_search_test.cpp
  tests/unit/url_test.cpp
  tests/unit/utf_test.cpp
  tests/unit/server_trace_test.cpp
  tests/unit/setup_decisions_test.cpp
  tests/unit/setup_folders_test.cpp
  tests/unit/setup_journal_test.cpp
  tests/unit/setup_options_test.cpp
  tests/unit/setup_texts_test.cpp
  tests/unit/wine_trace_test.cpp)
target_link_libraries(unit_tests PRIVATE core setup_engine wine_trace GTest::gtest_main)
# The traces the Wine tests read, and the sources the texts test holds
# setup's texts against.
target_compile_definitions(unit_tests PRIVATE
  TARSEL_TRACES="${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/traces"
  TARSEL_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}")
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST)

# Setup's engine on a simulated Windows machine, through every sequence of
# stops, power cuts, failed calls and other programs' changes.
add_executable(setup_simulation
  tests/simulation/explorer.cpp
  tests/simulation/faults_test.cpp
  tests/simulation/game_data_test.cpp
  tests/simulation/sequences_test.cpp
  tests/simulation/setup_runs.cpp
  tests/simulation/simulated_windows.cpp)
target_link_libraries(setup_simulation PRIVATE setup_engine GTest::gtest_main)
target_include_directories(setup_simulation PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# What the engine changes on the simulated machine, for the stop test to
# hold the plug-in's calls under Wine against.
add_executable(setup_changes
  tests/simulation/explorer.cpp
  tests/simulation/print_changes.cpp
  tests/simulation/setup_runs.cpp
  tests/simulation/simulated_windows.cpp)
target_link_libraries(setup_changes PRIVATE setup_engine)
target_include_directories(setup_changes PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
if(TARSEL_SANITIZE)
  # Under the sanitizers every sequence runs several times slower: the
  # sanitizer build runs every kind of sequence but the exhaustive second
  # stops, which the plain build runs, over the same code paths.
  gtest_discover_tests(setup_simulation DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-*AStopAtEveryChangeOfTheRunThatRepairsEach*")
else()
  gtest_discover_tests(setup_simulation DISCOVERY_MODE PRE_TEST)
endif()

if(TARSEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_subdirectory(tests/fuzz)
endif()

set(TARSEL_WINDOWS_BUILD "" CACHE PATH
    "Build folder of the cross-compiled launcher, for the tests under Wine")
if(TARSEL_WINDOWS_BUILD)
  # The releases made once for the tests that install or compare them.
  set(TARSEL_SETUP_RELEASES ${CMAKE_BINARY_DIR}/tests/release/setup-releases)
  # The Wine prefix that the tests with a prefix of their own start from a
  # copy of (tools/wine/env.sh, wine_make_prefix), made by the first of them.
  set(TARSEL_WINE_TEMPLATE "TARSEL_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/tests/wineprefix-template")
  add_subdirectory(tests/image)
  add_subdirectory(tests/e2e)
  add_subdirectory(tests/release)
endif()
