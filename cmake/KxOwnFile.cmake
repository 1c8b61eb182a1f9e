# kx_own_file_text(var file unitdir root): the lines of a unit (kx_units OWN)
# that compile file in a namespace of its own, kx_file_<its path from root>.
# The file's opening lines (its directives, comments left out) come first,
# where they stand for every file: a name in quotes found beside the file is
# named from the unit's folder, and the headers, met again inside the
# namespace, add nothing there. An #include after the file's code would be
# the namespace's own: the configuration stops on one. Each macro the file
# defines or undefines is as before it once the file ends.
#
# As a script it writes a unit of the files given:
#   cmake -DKX_UNIT=<unit.cxx> -DKX_ROOT=<folder> -DKX_FILES=<a.cpp;b.cpp> -P KxOwnFile.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
endif()
set(KX_BLOCK_COMMENT "/\\*([^*]|\\*+[^*/])*\\*+/")
# a directive's "#" (or its digraph "%:") with what may stand before its name
set(KX_HASH "(#|%:)([ \t]|\\\\\n|${KX_BLOCK_COMMENT})*")

# kx_cut_spans(var text open close): text without each span from open to the
# close after it (cut by search: the regex engine recurses once a character).
function(kx_cut_spans var text open close)
  set(_out "")
  string(LENGTH "${open}" _ol)
  string(LENGTH "${close}" _cl)
  string(FIND "${text}" "${open}" _a)
  while(NOT _a EQUAL -1)
    string(SUBSTRING "${text}" 0 ${_a} _before)
    string(APPEND _out "${_before}")
    math(EXPR _from "${_a} + ${_ol}")
    string(SUBSTRING "${text}" ${_from} -1 text)
    string(FIND "${text}" "${close}" _b)
    if(_b EQUAL -1)
      set(text "")
      break()
    endif()
    math(EXPR _from "${_b} + ${_cl}")
    string(SUBSTRING "${text}" ${_from} -1 text)
    string(FIND "${text}" "${open}" _a)
  endwhile()
  set(${var} "${_out}${text}" PARENT_SCOPE)
endfunction()
# kx_macro_saves(push pop text): the lines that save, and put back, each
# macro text defines or undefines.
function(kx_macro_saves push pop text)
  string(REGEX MATCHALL "(^|\n)[ \t]*${KX_HASH}(define|undef)([ \t]|\\\\\n)+[A-Za-z_][A-Za-z0-9_]*"
         _macros "${text}")
  set(_push "")
  set(_pop "")
  set(_seen "")
  foreach(_m ${_macros})
    string(REGEX REPLACE ".*(define|undef)([ \t]|\\\\\n)+" "" _m "${_m}")
    if(NOT _m IN_LIST _seen)
      list(APPEND _seen ${_m})
      string(APPEND _push "#pragma push_macro(\"${_m}\")\n")
      string(PREPEND _pop "#pragma pop_macro(\"${_m}\")\n")
    endif()
  endforeach()
  set(${push} "${_push}" PARENT_SCOPE)
  set(${pop} "${_pop}" PARENT_SCOPE)
endfunction()

function(kx_own_file_text var file unitdir root)
  get_filename_component(_dir "${file}" DIRECTORY)
  file(RELATIVE_PATH _rel "${unitdir}" "${file}")
  file(RELATIVE_PATH _id "${root}" "${file}")
  string(REGEX REPLACE "\\.cpp$" "" _id "${_id}")
  string(MAKE_C_IDENTIFIER "kx_file_${_id}" _ns)
  file(READ "${file}" _content)
  # blank lines, comments and directives
  string(REGEX MATCH "^(([ \t]*((//|#|%:)[^\n]*)?\n)|([ \t]*${KX_BLOCK_COMMENT}[ \t]*\n))*" _lead "${_content}")
  string(LENGTH "${_lead}" _at)
  string(SUBSTRING "${_content}" ${_at} -1 _rest)
  string(REGEX REPLACE "${KX_BLOCK_COMMENT}" "" _head "${_lead}")
  string(REGEX REPLACE "//[^\n]*" "" _head "${_head}")
  string(REGEX REPLACE "\n([ \t]*\n)+" "\n" _head "\n${_head}")
  string(REGEX MATCHALL "${KX_HASH}include[ \t]*\"[^\"\n]+\"" _quoted "${_head}")
  foreach(_q ${_quoted})
    string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" _name "${_q}")
    if(EXISTS "${_dir}/${_name}")
      file(RELATIVE_PATH _h "${unitdir}" "${_dir}/${_name}")
      string(REPLACE "${_q}" "#include \"${_h}\"" _head "${_head}")
    endif()
  endforeach()
  # what follows, its literals (and for the includes, its comments) left out
  kx_cut_spans(_body "${_rest}" "R\"(" ")\"")
  kx_cut_spans(_code "${_body}" "/*" "*/")
  string(REGEX REPLACE "//[^\n]*" "" _code "${_code}")
  if(_code MATCHES "(^|\n)[ \t]*${KX_HASH}include")
    message(FATAL_ERROR "${file}: an #include after the file's code: put it with the includes at the top "
                        "(the file's code is compiled in a namespace of its own, and a header included there "
                        "would be that namespace's)")
  endif()
  # Macros of the opening lines are saved before them, the others once the
  # headers are in, and all put back after the file.
  kx_macro_saves(_pushLead _popLead "${_head}")
  kx_macro_saves(_push _pop "${_body}")
  set(${var} "${_pushLead}${_head}${_push}namespace ${_ns} {\n#include \"${_rel}\"\n}  // namespace ${_ns}\n${_pop}${_popLead}"
      PARENT_SCOPE)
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
