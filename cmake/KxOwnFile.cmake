# kx_own_file_text(var file unitdir root): the lines of a unit (kx_units OWN)
# that compile file in a namespace of its own, kx_file_<its path from root>:
# KX_TEST_FILE names it while the file is read, and the file opens it after
# its includes and closes it at its end:
#
#   #include ...
#   namespace KX_TEST_FILE {
#   ...
#   }  // namespace KX_TEST_FILE
#
# The unit is compiled with -Wunused-macros (and -Werror): a file that never
# opens its namespace leaves the unit's KX_TEST_FILE unused, which fails the
# unit's build on the line that names the file's namespace. Nothing here reads
# the file: an edit of it rebuilds its unit, and never configures again.
#
# As a script it writes a unit of the files given:
#   cmake -DKX_UNIT=<unit.cxx> -DKX_ROOT=<folder> -DKX_FILES=<a.cpp;b.cpp> -P KxOwnFile.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
endif()

function(kx_own_file_text var file unitdir root)
  file(RELATIVE_PATH _rel "${unitdir}" "${file}")
  file(RELATIVE_PATH _id "${root}" "${file}")
  string(REGEX REPLACE "\\.cpp$" "" _id "${_id}")
  string(MAKE_C_IDENTIFIER "kx_file_${_id}" _ns)
  set(${var} "#define KX_TEST_FILE ${_ns}\n#include \"${_rel}\"\n#undef KX_TEST_FILE\n" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND KX_UNIT)
  get_filename_component(_unitdir "${KX_UNIT}" DIRECTORY)
  set(_all "")
  foreach(_f ${KX_FILES})
    kx_own_file_text(_t "${_f}" "${_unitdir}" "${KX_ROOT}")
    string(APPEND _all "${_t}")
  endforeach()
  file(WRITE "${KX_UNIT}" "${_all}")
endif()
