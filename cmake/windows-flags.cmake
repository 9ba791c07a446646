# Flags of every target of the Windows build, the portable library included;
# included before any target is made.

# Link the C and C++ runtimes in, so an executable needs nothing beside the
# system's own DLLs; leave out the link time stamp so builds are repeatable.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
# Keep the executable small: optimise for size (the launcher's one pass is
# far too short for speed to matter), drop unused code and the symbol table.
add_compile_options(-Os -ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections -s)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
