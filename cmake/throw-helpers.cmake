# win/runtime.cpp defines every throw helper that libstdc++'s
# bits/functexcept.h declares (the file says why). Checked at configure
# time: a libstdc++ that declares one more would otherwise fail the link
# later with a "multiple definition" that does not say what to do.
if(MSVC)
  return()
endif()
set(probe ${CMAKE_BINARY_DIR}/throw-helpers-probe.cpp)
file(WRITE ${probe} "#include <bits/functexcept.h>\n")
separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND flags --target=${CMAKE_CXX_COMPILER_TARGET})
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -std=c++20 -E ${probe}
  OUTPUT_VARIABLE declarations RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "could not read libstdc++'s bits/functexcept.h: ${errors}")
endif()
string(REGEX MATCHALL "__throw_[a-z_]+" declared "${declarations}")
file(READ ${PROJECT_SOURCE_DIR}/win/runtime.cpp runtime)
string(REGEX MATCHALL "void __throw_[a-z_]+" defined "${runtime}")
string(REPLACE "void " "" defined "${defined}")
list(REMOVE_DUPLICATES declared)
list(REMOVE_ITEM declared ${defined})
if(declared)
  message(FATAL_ERROR
    "libstdc++'s bits/functexcept.h declares throw helpers that win/runtime.cpp "
    "does not define: ${declared}. Define each there, ending the process as the "
    "others do; otherwise its first use links libstdc++'s own helpers in beside "
    "the ones there, and the link fails with \"multiple definition\".")
endif()
