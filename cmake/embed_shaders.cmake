# SPDX-License-Identifier: GPL-3.0-or-later
# Turns .glsl files into C++ constant texts (raw string literals) in one
# generated header. Run as a script:
#   cmake -DOUTPUT=<header> -DSHADER_DIR=<dir>[,<dir>...] -DNUMBERS=<a:0,b:1,...>
#         -DCONSTANTS=<NAME:a+b,...> -P embed_shaders.cmake
# Each file is taken from the first of the folders that holds it (the tests
# add one of their own to shaders/).
# NUMBERS gives each shader file its source string number: its place among
# the files of its stage, counted from 0, so a driver message "N:L(C)" means
# line L of the stage's N-th file (and "0:1" is its #version line).
# Each constant joins the named files in order. A "#line 1 N" directive goes
# before each file, so line numbers in driver messages match the files; a
# file that starts with a #version line, which must come first, keeps it
# there and gets "#line 2 N" after it, its second line being line 2.

string(REPLACE "," ";" numbers "${NUMBERS}")
string(REPLACE "," ";" constants "${CONSTANTS}")
string(REPLACE "," ";" shader_dirs "${SHADER_DIR}")

set(header "// Generated from the .glsl files named below; edit those, not this.\n")
string(APPEND header "// Source string numbers in shader compiler messages (\"N:line(column)\"),\n// counted within each stage:\n")
set(files)
foreach(entry IN LISTS numbers)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 number)
  list(APPEND files ${file})
  set(number_of_${file} ${number})
  foreach(dir IN LISTS shader_dirs)
    if(EXISTS "${dir}/${file}.glsl")
      set(path_of_${file} "${dir}/${file}.glsl")
      break()
    endif()
  endforeach()
  if(NOT DEFINED path_of_${file})
    message(FATAL_ERROR "${file}.glsl is in none of ${SHADER_DIR}")
  endif()
  get_filename_component(folder "${path_of_${file}}" DIRECTORY)
  get_filename_component(folder "${folder}" NAME)
  string(APPEND header "//   ${number}: ${folder}/${file}.glsl\n")
endforeach()
string(APPEND header "#pragma once\n\n")

foreach(constant IN LISTS constants)
  string(REPLACE ":" ";" parts "${constant}")
  list(GET parts 0 name)
  list(GET parts 1 members)
  string(REPLACE "+" ";" members "${members}")
  set(text "")
  foreach(member IN LISTS members)
    if(NOT DEFINED number_of_${member})
      message(FATAL_ERROR "${member} has no number in NUMBERS")
    endif()
    set(number ${number_of_${member}})
    file(READ "${path_of_${member}}" body)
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
