# Flags of every target of the Windows build, the portable library included;
# included before any target is made. CI builds with mingw-w64's GCC and with
# clang. The MSVC branch carries Microsoft's equivalents of the same options,
# meant to give an image with the same properties, but no MSVC build is made
# or tested here.

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

if(MSVC)
  # The static C and C++ runtimes, optimised for size, unused code dropped,
  # no manifest, and repeatable output.
  set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreaded)
  add_compile_options(/O1 /Gy /Gw /utf-8 /Brepro /GR- /EHs-c-)
  add_compile_definitions(_HAS_EXCEPTIONS=0)
  add_link_options(/OPT:REF /OPT:ICF /MANIFEST:NO /Brepro)
  # wmain is the entry point of the Windows test programs.
  set(TARSEL_UNICODE_ENTRY "")
else()
  # Link the C and C++ runtimes in, so an executable needs nothing beside the
  # system's own DLLs; leave out the link time stamp so builds are repeatable.
  add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  # Keep the executable small: optimise for size (the launcher's one pass is
  # far too short for speed to matter), drop unused code and the symbol table.
  add_compile_options(-Os -ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections -s)
  # No exceptions and no run-time type information: nothing here catches or
  # asks a type its name, and win/runtime.cpp ends the launcher where the
  # library would throw.
  add_compile_options(-fno-exceptions -fno-rtti)
  set(TARSEL_UNICODE_ENTRY -municode)
endif()

# Link-time optimisation: the launcher's few calls into the portable library
# are inlined and what they do not use is dropped.
include(CheckIPOSupported)
check_ipo_supported(RESULT ipo_supported OUTPUT ipo_output LANGUAGES CXX)
if(NOT ipo_supported)
  message(FATAL_ERROR "link-time optimisation is not available: ${ipo_output}")
endif()
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
