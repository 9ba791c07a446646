# The facts about the product that the launcher, its setup program and their
# tests share, each set once here:
#  - the version, in the launcher's version block, the setup program and the
#    uninstall entry;
#  - the folders under the player's %LOCALAPPDATA% that hold the game's
#    browser profile, which the launcher makes and the uninstaller removes
#    when the player asks.
# The build writes them into generated/product.h, for C++ and the resource
# script, and generated/product.nsh, for the setup program.
set(TARSEL_VERSION 1.0.0.0)
set(TARSEL_PROFILE_PARENT TarselOduvan)
set(TARSEL_PROFILE_NAME WebData)

function(tarsel_write_product_facts)
  set(folder ${CMAKE_BINARY_DIR}/generated)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/product.h.in ${folder}/product.h @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/product.nsh.in ${folder}/product.nsh @ONLY)
endfunction()
