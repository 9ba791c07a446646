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
# setup program: the Win32 edge of installer/plugin/folder_rights. It carries
# the trimmed runtime, as the launcher does.
add_library(TarselSetup SHARED installer/plugin/plugin.cpp win/runtime.cpp)
target_link_libraries(TarselSetup PRIVATE folder_rights core)
set_target_properties(TarselSetup PROPERTIES PREFIX "")

add_subdirectory(tools/wine)
add_subdirectory(tests/e2e/helpers)
add_subdirectory(bench)
