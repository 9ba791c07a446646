# win/runtime.cpp defines exactly the throw helpers of libstdc++'s
# functexcept.o: every one of them, and no other (the file says why).
# Checked at configure time, by symbol, against the library that the
# compiler in use links: a libstdc++ that moves a helper would otherwise fail
# the link later with a "multiple definition" that does not say what to do.
#
# Both sides are read as the linker reads them: the helpers that runtime.cpp
# defines from its object, compiled with the build's own flags, and the
# library's from its archive members, with nm.
if(MSVC)
  return()
endif()
if(NOT CMAKE_NM OR NOT CMAKE_AR)
  message(FATAL_ERROR "checking win/runtime.cpp's throw helpers needs nm and ar for the target")
endif()
set(probe ${CMAKE_BINARY_DIR}/throw-helpers)
file(REMOVE_RECURSE ${probe})
file(MAKE_DIRECTORY ${probe})
set(runtime ${PROJECT_SOURCE_DIR}/win/runtime.cpp)
# A change to the file runs the check again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${runtime})

# The compiler as the build drives it: the toolchain's and the cache's flags,
# and the options and definitions that add_compile_options,
# add_compile_definitions and add_link_options give every target.
string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
separate_arguments(compile_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND compile_flags --target=${CMAKE_CXX_COMPILER_TARGET})
endif()
get_directory_property(options COMPILE_OPTIONS)
get_directory_property(definitions COMPILE_DEFINITIONS)
list(APPEND compile_flags ${options} -std=c++20)
foreach(definition IN LISTS definitions)
  list(APPEND compile_flags -D${definition})
endforeach()
separate_arguments(link_flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${config}}")
get_directory_property(link_options LINK_OPTIONS)
list(APPEND link_flags ${link_options})

# Reads the C++ throw helpers (std::__throw_*) that an object defines, with
# their parameters, which tell the overloads apart.
function(throw_helpers_defined object result)
  execute_process(COMMAND ${CMAKE_NM} --defined-only --demangle ${object}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${CMAKE_NM} could not read ${object}: ${errors}")
  endif()
  string(REGEX MATCHALL " [TtWw] std::__throw_[A-Za-z0-9_]+\\([^\n]*\\)" found "${symbols}")
  list(TRANSFORM found REPLACE "^ [TtWw] " "")
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${compile_flags} -c ${runtime} -o ${probe}/runtime.o
  RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "could not compile win/runtime.cpp to check its throw helpers: ${errors}")
endif()
throw_helpers_defined(${probe}/runtime.o defined)

# The libstdc++.a the linker would take: the first in the folders, in order,
# that the compiler's link command searches, as the compiler prints it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${compile_flags} ${link_flags} "-###"
                        ${probe}/runtime.o -o ${probe}/probe.exe
  RESULT_VARIABLE failed ERROR_VARIABLE commands OUTPUT_QUIET)
string(REGEX MATCHALL "[^\n]+" lines "${commands}")
list(FILTER lines INCLUDE REGEX "-lstdc\\+\\+")
list(GET lines -1 link_command)
if(failed OR NOT link_command MATCHES "-lstdc\\+\\+")
  message(FATAL_ERROR "could not tell how ${CMAKE_CXX_COMPILER} links libstdc++: ${commands}")
endif()
string(REGEX MATCHALL "\"-L[^\"]+\"|-L[^ \"]+" folders "${link_command}")
set(library "")
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "^\"?-L|\"$" "" folder "${folder}")
  if(EXISTS ${folder}/libstdc++.a)
    set(library ${folder}/libstdc++.a)
    break()
  endif()
endforeach()
if(NOT library)
  message(FATAL_ERROR "found no libstdc++.a where ${CMAKE_CXX_COMPILER} links from: ${folders}")
endif()
execute_process(COMMAND ${CMAKE_AR} x ${library} functexcept.o WORKING_DIRECTORY ${probe}
  RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR NOT EXISTS ${probe}/functexcept.o)
  message(FATAL_ERROR "${library} has no member functexcept.o (${errors}); see which members "
    "define the throw helpers now (nm --defined-only) and say so in win/runtime.cpp and here")
endif()
throw_helpers_defined(${probe}/functexcept.o in_library)

set(missing ${in_library})
set(extra ${defined})
if(defined)
  list(REMOVE_ITEM missing ${defined})
endif()
if(in_library)
  list(REMOVE_ITEM extra ${in_library})
endif()

if(missing OR extra)
  set(reasons "")
  if(missing)
    list(JOIN missing ", " missing)
    string(APPEND reasons "\nNot defined there, though functexcept.o defines them (the first use "
      "of one links functexcept.o in, beside the helpers the file defines): ${missing}.")
  endif()
  if(extra)
    list(JOIN extra ", " extra)
    string(APPEND reasons "\nDefined there, though functexcept.o does not define them (another "
      "member of the library does, with its facility, and a use of that facility links it in): "
      "${extra}.")
  endif()
  message(FATAL_ERROR
    "win/runtime.cpp must define exactly the throw helpers of ${library}'s functexcept.o, or "
    "the link can fail with \"multiple definition\".${reasons}")
endif()
