# Fails when a source of the program or of what drives it (app/, runner/, tests/, bench/, fuzz/
# under ROOT) attaches one of Qt's own continuations: then, unwrap, onFailed, onCanceled, whenAll
# or whenAny after ".", "->" or "::", with blanks and line breaks between, comments and strings
# aside. Whether such an attach runs its step twice depends on which thread ends the future, which
# the call site does not show; work goes on through continueOn and whenAllDone instead. Each site is
# named by file and line. CASE_TEXT (with \n for a line break) is checked alone, as "case.cpp".
cmake_minimum_required(VERSION 3.25)

set(_names "then|unwrap|onFailed|onCanceled|whenAll|whenAny")
# What stands for a semicolon while a text is cut into a list.
set(_semi "<semicolon>")
# Comments, raw strings, strings and character literals, whichever starts first.
set(_aside "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/|R\"\\(([^)]|\\)+[^)\"])*\\)+\"|\"([^\"\\\\\n]|\\\\.)*\"|'([^'\\\\\n]|\\\\.)*'")
set(_site "(\\.|->|::)[ \t\r\n]*(${_names})([^A-Za-z0-9_]|$)")
set(_found 0)

# Lines of `text` up to the end of `before`: 1 and the count of its line breaks.
function(line_after before out)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks n)
  math(EXPR n "${n} + 1")
  set(${out} ${n} PARENT_SCOPE)
endfunction()

function(check name text)
  string(REPLACE ";" "${_semi}" text "${text}")
  if(NOT text MATCHES "${_site}")
    return()
  endif()
  # Blank out what is aside, keeping its line breaks, the longest first (a shorter one may sit
  # inside it).
  string(REGEX MATCHALL "${_aside}" aside "${text}")
  list(REMOVE_DUPLICATES aside)
  set(by_length "")
  foreach(piece ${aside})
    string(LENGTH "${piece}" n)
    math(EXPR key "100000000 - ${n}")
    list(APPEND by_length "${key}|${piece}")
  endforeach()
  list(SORT by_length COMPARE NATURAL)
  foreach(entry ${by_length})
    string(REGEX REPLACE "^[0-9]+\\|" "" piece "${entry}")
    string(REGEX REPLACE "[^\n]" " " blank "${piece}")
    string(REPLACE "${piece}" "${blank}" text "${text}")
  endforeach()
  set(rest "${text}")
  set(done_lines 0)
  while(rest MATCHES "${_site}")
    set(match "${CMAKE_MATCH_0}")
    set(called "${CMAKE_MATCH_2}")
    string(FIND "${rest}" "${match}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(FIND "${match}" "${called}" inside)
    string(SUBSTRING "${match}" 0 ${inside} lead)
    line_after("${before}${lead}" line)
    math(EXPR line "${done_lines} + ${line}")
    message(STATUS "${name}:${line}: ${called} is one of Qt's continuations; go on with continueOn or whenAllDone")
    math(EXPR n "${_found} + 1")
    set(_found ${n})
    # Go on after the name.
    math(EXPR cut "${at} + ${inside}")
    string(SUBSTRING "${rest}" 0 ${cut} passed)
    string(REGEX MATCHALL "\n" breaks "${passed}")
    list(LENGTH breaks k)
    math(EXPR done_lines "${done_lines} + ${k}")
    string(LENGTH "${called}" skip)
    math(EXPR cut "${cut} + ${skip}")
    string(SUBSTRING "${rest}" ${cut} -1 rest)
  endwhile()
  set(_found ${_found} PARENT_SCOPE)
endfunction()

if(DEFINED CASE_TEXT)
  string(REPLACE "\\n" "\n" _text "${CASE_TEXT}")
  check("case.cpp" "${_text}")
else()
  get_filename_component(_root "${ROOT}" ABSOLUTE)
  set(_sources "")
  foreach(_folder app runner tests bench fuzz)
    file(GLOB_RECURSE _in RELATIVE "${_root}" "${_root}/${_folder}/*.h" "${_root}/${_folder}/*.hpp" "${_root}/${_folder}/*.cpp"
         "${_root}/${_folder}/*.cc" "${_root}/${_folder}/*.mm")
    list(APPEND _sources ${_in})
  endforeach()
  list(SORT _sources)
  foreach(_file ${_sources})
    file(READ "${_root}/${_file}" _text)
    check("${_file}" "${_text}")
  endforeach()
endif()

if(_found GREATER 0)
  message(FATAL_ERROR "${_found} of Qt's own continuations (listed above)")
endif()
message(STATUS "No source goes on through Qt's own continuations")
