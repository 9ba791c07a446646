# Writes the resource script of the launcher's icon, run as
#   cmake -DOUTPUT=<file.rc> -DIMAGES=<size>=<png>;... -P write-icon-resources.cmake
# Each PNG becomes one icon image, numbered from 1 in the order given, and
# icon group 1 lists them in that order. A group entry holds the width and
# height as one byte each, so 256 pixels is written as 0 by 0; every image
# is 32-bit RGBA with one plane.

set(images "")
set(entries "")
set(id 0)
foreach(image IN LISTS IMAGES)
  math(EXPR id "${id} + 1")
  string(REGEX MATCH "^([0-9]+)=(.+)$" matched "${image}")
  if(NOT matched)
    message(FATAL_ERROR "expected <size>=<png>, got '${image}'")
  endif()
  set(size ${CMAKE_MATCH_1})
  set(png ${CMAKE_MATCH_2})
  if(size GREATER 256)
    message(FATAL_ERROR "an icon image is at most 256 pixels wide, not ${size}")
  endif()
  # Bit depth and colour type, the last bytes of the header chunk before its
  # compression, filter and interlace bytes.
  file(READ "${png}" depth_and_colour OFFSET 24 LIMIT 2 HEX)
  if(NOT depth_and_colour STREQUAL "0806")
    message(FATAL_ERROR "${png} must be an 8-bit RGBA PNG (depth and colour type 0x${depth_and_colour})")
  endif()
  file(SIZE "${png}" bytes)
  math(EXPR side "${size} % 256")
  math(EXPR width_and_height "${side} * 257" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND images "${id} 3 \"${png}\"\n")
  string(APPEND entries "    ${width_and_height}, 0, 1, 32, ${bytes}L, ${id},\n")
endforeach()

# The last entry must not end in a comma.
string(REGEX REPLACE ",\n$" "\n" entries "${entries}")
file(WRITE "${OUTPUT}.new"
  "// Written by the build from the rendered icon images.\n"
  "${images}\n"
  "1 14\nBEGIN\n"
  "    0, 1, ${id},\n"
  "${entries}"
  "END\n")
# Keep the old file when nothing changed, so the resources are not rebuilt.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
