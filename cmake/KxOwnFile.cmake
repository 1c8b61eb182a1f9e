# kx_own_file_text(var file unitdir root): the lines of a unit (kx_units OWN)
# that compile file in a namespace of its own, kx_file_<its path from root>:
# its #include lines first, where they stand for every file (a name in quotes
# found beside the file is named from the unit's folder), so that its own
# includes, met again inside the namespace, add nothing there; then the file
# inside the namespace, and an #undef for each macro it defines, so that
# what one file defines, another of its unit neither sees nor takes.
#
# As a script it writes a unit of the files given:
#   cmake -DKX_UNIT=<unit.cxx> -DKX_ROOT=<folder> -DKX_FILES=<a.cpp;b.cpp> -P KxOwnFile.cmake
function(kx_own_file_text var file unitdir root)
  get_filename_component(_dir "${file}" DIRECTORY)
  file(RELATIVE_PATH _rel "${unitdir}" "${file}")
  file(RELATIVE_PATH _id "${root}" "${file}")
  string(REGEX REPLACE "\\.cpp$" "" _id "${_id}")
  string(MAKE_C_IDENTIFIER "kx_file_${_id}" _ns)
  set(_text "")
  set(_undef "")
  file(READ "${file}" _content)
  # The includes are those of the file's opening lines (comments and
  # directives): one met later, or in a literal, stays where it is.
  string(REGEX MATCH "^([ \t]*((//|#|/\\*|\\*)[^\n]*)?\n)*" _lead "${_content}")
  string(REGEX MATCHALL "#[ \t]*include[ \t]*(<[^>\n]+>|\"[^\"\n]+\")" _includes "${_lead}")
  foreach(_l ${_includes})
    set(_inc "${_l}")
    # (a condition's variables are read before its match is made)
    if(_l MATCHES "\"([^\"]+)\"")
      if(EXISTS "${_dir}/${CMAKE_MATCH_1}")
        file(RELATIVE_PATH _h "${unitdir}" "${_dir}/${CMAKE_MATCH_1}")
        set(_inc "#include \"${_h}\"")
      endif()
    endif()
    string(APPEND _text "${_inc}\n")
  endforeach()
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*" _defines "${_content}")
  foreach(_d ${_defines})
    string(REGEX REPLACE ".*define[ \t]+" "" _d "${_d}")
    string(APPEND _undef "#undef ${_d}\n")
  endforeach()
  string(APPEND _text "namespace ${_ns} {\n#include \"${_rel}\"\n}  // namespace ${_ns}\n${_undef}")
  set(${var} "${_text}" PARENT_SCOPE)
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
