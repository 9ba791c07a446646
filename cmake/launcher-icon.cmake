# The launcher's icon: rendered from its SVG drawings at build time into one
# PNG image per size Windows asks for, recompressed, then written into a
# resource script that resources/launcher.rc includes. The small sizes come
# from a simpler drawing kept to the pixel grid, which stays legible at 16
# pixels.
#
# zopflipng recompresses each rendering losslessly and deterministically,
# which takes about 40% off the icon's bytes. It may pick another colour
# type when that is smaller; the resource script refuses anything but 8-bit
# RGBA, and the image tests compare every pixel with the rendering, kept as
# icon-<size>.rendered.png.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZOPFLIPNG zopflipng REQUIRED)

set(icon_folder ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(icon_images "")
set(icon_pngs "")
foreach(size 16 24 32 48 64 128 256)
  if(size LESS_EQUAL 32)
    set(drawing ${CMAKE_CURRENT_SOURCE_DIR}/resources/icon-small.svg)
  else()
    set(drawing ${CMAKE_CURRENT_SOURCE_DIR}/resources/icon.svg)
  endif()
  set(rendered ${icon_folder}/icon-${size}.rendered.png)
  set(png ${icon_folder}/icon-${size}.png)
  add_custom_command(OUTPUT ${rendered}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_folder}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${rendered} ${drawing}
    DEPENDS ${drawing}
    COMMENT "Rendering the ${size}-pixel icon"
    VERBATIM)
  # zopflipng keeps an existing output that is smaller, so start afresh.
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${png}
    COMMAND ${ZOPFLIPNG} -y ${rendered} ${png} > ${png}.log
    DEPENDS ${rendered}
    COMMENT "Recompressing the ${size}-pixel icon"
    VERBATIM)
  list(APPEND icon_images "${size}=${png}")
  list(APPEND icon_pngs ${png})
endforeach()

set(icon_script ${icon_folder}/icons.rc)
add_custom_command(OUTPUT ${icon_script}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${icon_script} "-DIMAGES=${icon_images}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write-icon-resources.cmake
  DEPENDS ${icon_pngs} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write-icon-resources.cmake
  COMMENT "Writing the icon's resource script"
  VERBATIM)

set_source_files_properties(resources/launcher.rc PROPERTIES OBJECT_DEPENDS ${icon_script})
target_include_directories(Tarsel-PC PRIVATE ${icon_folder})
