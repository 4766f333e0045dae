# Turns .glsl files into C++ constant texts (raw string literals) in one
# generated header. Run as a script:
#   cmake -DOUTPUT=<header> -DSHADER_DIR=<dir> -DFILES=<a,b,...>
#         -DCONSTANTS=<NAME:a+b,...> -P embed_shaders.cmake
# FILES lists every shader file once; a file's position in it is its source
# string number, so a driver message "N:L(C)" means line L of the N-th file.
# Each constant joins the named files in order. A "#line 1 N" directive goes
# before each file (after its first line when that is a #version line, which
# must come first), so line numbers in driver messages match the files.

string(REPLACE "," ";" files "${FILES}")
string(REPLACE "," ";" constants "${CONSTANTS}")

set(header "// Generated from the .glsl files in shaders/; edit those, not this.\n")
string(APPEND header "// Source string numbers in shader compiler messages (\"N:line(column)\"):\n")
set(index 0)
foreach(file IN LISTS files)
  string(APPEND header "//   ${index}: shaders/${file}.glsl\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND header "#pragma once\n\n")

foreach(constant IN LISTS constants)
  string(REPLACE ":" ";" parts "${constant}")
  list(GET parts 0 name)
  list(GET parts 1 members)
  string(REPLACE "+" ";" members "${members}")
  set(text "")
  foreach(member IN LISTS members)
    list(FIND files "${member}" number)
    if(number LESS 0)
      message(FATAL_ERROR "${member} is not in FILES")
    endif()
    file(READ "${SHADER_DIR}/${member}.glsl" body)
    if(body MATCHES "\\)glsl\"")
      message(FATAL_ERROR "${member}.glsl contains the raw string delimiter )glsl\"")
    endif()
    if(body MATCHES "^(#version[^\n]*\n)(.*)$")
      string(APPEND text "${CMAKE_MATCH_1}#line 2 ${number}\n${CMAKE_MATCH_2}")
    else()
      string(APPEND text "#line 1 ${number}\n${body}")
    endif()
  endforeach()
  string(APPEND header "inline constexpr char ${name}[] = R\"glsl(${text})glsl\";\n\n")
endforeach()

# Rewrite only on change, so unrelated edits rebuild nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL header)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${header}")
