# Windows build: the launcher, the Wine toolkit, the Windows programs of the
# tests and of the benchmark.

# The Win32 edge: thin wrappers that convert, call the system and map results.
add_library(win STATIC
  win/process.cpp
  win/system.cpp)
target_link_libraries(win PUBLIC core)

add_executable(Tarsel-PC WIN32 launcher/main.cpp win/runtime.cpp resources/launcher.rc)
include(cmake/throw-helpers.cmake)
target_link_libraries(Tarsel-PC PRIVATE win)
target_compile_definitions(Tarsel-PC PRIVATE
  TARSEL_DEFAULT_HOST="${TARSEL_DEFAULT_HOST}")
# An image for Windows 7 and later, with ASLR over the whole 64-bit address
# space (the relocation table the linker keeps is what makes it real), DEP,
# and no compatibility shims for terminal servers.
if(MSVC)
  # main() rather than WinMain() in a GUI-subsystem program.
  target_link_options(Tarsel-PC PRIVATE
    /SUBSYSTEM:WINDOWS,6.01 /ENTRY:mainCRTStartup
    /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT /TSAWARE)
else()
  target_link_options(Tarsel-PC PRIVATE
    -Wl,--major-os-version,6,--minor-os-version,1
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--tsaware)
endif()
include(cmake/launcher-icon.cmake)

# The setup program's plug-in, TarselSetup.dll, which makensis packs into the
# setup program: the Win32 edge of setup's engine. It carries the trimmed
# runtime, as the launcher does. The stop test's build of it, in stop-test/,
# can end the run dead at any change it makes, and stands in for what Wine
# cannot show (TARSEL_SETUP_TEST_BUILD, installer/plugin/test_build.hpp);
# the release's is built without that code. The Win32 edge itself is a
# library the tests' own Windows programs use too.
set(setup_windows_sources
  installer/plugin/elevation.cpp
  installer/plugin/held_folder.cpp
  installer/plugin/lock.cpp
  installer/plugin/security.cpp
  installer/plugin/shortcut.cpp
  installer/plugin/system.cpp
  installer/plugin/test_build.cpp
  installer/plugin/windows_system.cpp
  installer/plugin/work_folder.cpp)
set(setup_plugin_sources
  installer/plugin/nsis.cpp
  installer/plugin/plugin.cpp
  win/runtime.cpp)
set(setup_windows_libraries setup_engine core ole32 uuid shell32 version advapi32)
add_library(setup_windows STATIC ${setup_windows_sources})
target_link_libraries(setup_windows PUBLIC ${setup_windows_libraries})
add_library(setup_windows_stop_test STATIC ${setup_windows_sources})
target_link_libraries(setup_windows_stop_test PUBLIC ${setup_windows_libraries})
target_compile_definitions(setup_windows_stop_test PUBLIC TARSEL_SETUP_TEST_BUILD)
# rand_s, declared only when asked for before the C runtime's headers.
target_compile_definitions(setup_windows PRIVATE _CRT_RAND_S)
target_compile_definitions(setup_windows_stop_test PRIVATE _CRT_RAND_S)
# Without link-time optimisation: mingw-w64's GCC 12 stops with an internal
# error in it on this code, and a plug-in's size does not matter as the
# launcher's does. The engine goes only into the plug-in and the tests'
# programs, so it is compiled without it as well.
set_target_properties(setup_windows setup_windows_stop_test setup_engine PROPERTIES
  INTERPROCEDURAL_OPTIMIZATION OFF)
add_library(TarselSetup MODULE ${setup_plugin_sources})
target_link_libraries(TarselSetup PRIVATE setup_windows)
set_target_properties(TarselSetup PROPERTIES PREFIX "" INTERPROCEDURAL_OPTIMIZATION OFF)
# Every release builds the plug-in and the engine afresh, and most of the
# time each file takes goes to reading <windows.h>, the shell's headers and
# the standard library again: compiled as a few files that include the
# others, they take a third of it. The stop test's build of the plug-in is
# compiled file by file, and the native build so compiles the engine, so
# that each file still shows it includes what it uses.
set_target_properties(TarselSetup setup_windows setup_engine PROPERTIES UNITY_BUILD ON)
add_library(TarselSetupStopTest MODULE ${setup_plugin_sources})
target_link_libraries(TarselSetupStopTest PRIVATE setup_windows_stop_test)
set_target_properties(TarselSetupStopTest PROPERTIES PREFIX "" OUTPUT_NAME TarselSetup
  INTERPROCEDURAL_OPTIMIZATION OFF
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stop-test RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stop-test
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stop-test)

add_subdirectory(tools/wine)
add_subdirectory(tests/e2e/helpers)
add_subdirectory(bench)
