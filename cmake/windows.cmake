# Windows build: the launcher and the small Windows programs its tests use.

# Link the C and C++ runtimes in, so an executable needs nothing beside the
# system's own DLLs; leave out the link time stamp so builds are repeatable.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
# Keep the executable small: drop unused code and the symbol table.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections -s)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The Win32 edge: thin wrappers that convert, call the system and map results.
add_library(win STATIC
  win/process.cpp
  win/system.cpp)
target_link_libraries(win PUBLIC core)

add_executable(Tarsel-PC WIN32 launcher/main.cpp resources/launcher.rc)
target_link_libraries(Tarsel-PC PRIVATE win)
target_compile_definitions(Tarsel-PC PRIVATE
  TARSEL_DEFAULT_HOST="${TARSEL_DEFAULT_HOST}")
# An image for Windows 7 and later, with ASLR over the whole 64-bit address
# space (the relocation table the linker keeps is what makes it real), DEP,
# and no compatibility shims for terminal servers.
target_link_options(Tarsel-PC PRIVATE
  -Wl,--major-os-version,6,--minor-os-version,1
  -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
  -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--tsaware)
include(cmake/launcher-icon.cmake)

add_subdirectory(tests/e2e/helpers)
