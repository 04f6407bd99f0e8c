# Checks that every folder of a source tree is one layer: a file includes only
# its own folder and the folders below it, and a command includes no other
# command. Run as
#     cmake -DSOURCE_DIR=<tree>/src -P check_layers.cmake
# It prints each broken rule as "file:line: ..." and fails when there is one.
#
# A header of the program is included in one way only, "layer/file.h": the
# include roots of the build then decide what a file can see. Every other
# spelling could find a header past them (a path relative to the including
# file, "../commands/x.h" or "x.h", or a name the preprocessor builds) and is
# refused, as is <layer/file.h>. Directives are read as the preprocessor reads
# them: lines joined at a closing backslash, comments before and inside the
# directive skipped, %: for #, and #include_next and #import as well.

# The layers, lowest first.
set(LAYERS values platform ui model exchange screens commands app)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake")
endif()
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB folders LIST_DIRECTORIES true ${SOURCE_DIR}/*)
if(NOT folders)
  message(FATAL_ERROR "${SOURCE_DIR} holds no source folders")
endif()

# Characters that a CMake list would take for its own ([ ] ; and the joined
# line ends) stand in for themselves while a file is split into lines.
string(ASCII 2 OPEN_BRACKET)
string(ASCII 3 CLOSE_BRACKET)
string(ASCII 4 SEMICOLON)
string(ASCII 6 SPLICE)
string(JOIN "|" LAYER_PATTERN ${LAYERS})

# Reports a broken rule at the line being read; the faults are counted in a
# global property.
set_property(GLOBAL PROPERTY layer_faults 0)
function(fault text)
  string(REPLACE "${OPEN_BRACKET}" "[" text "${text}")
  string(REPLACE "${CLOSE_BRACKET}" "]" text "${text}")
  string(REPLACE "${SEMICOLON}" ";" text "${text}")
  message("${file}:${line_number}: ${text}")
  get_property(faults GLOBAL PROPERTY layer_faults)
  math(EXPR faults "${faults} + 1")
  set_property(GLOBAL PROPERTY layer_faults ${faults})
endfunction()

# The lines of a file, each of them a line as the preprocessor sees it: the
# lines that a backslash joins stay one, with a mark where each was joined.
function(read_lines path)
  file(READ ${path} text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "[" "${OPEN_BRACKET}" text "${text}")
  string(REPLACE "]" "${CLOSE_BRACKET}" text "${text}")
  string(REPLACE ";" "${SEMICOLON}" text "${text}")
  # GCC joins a line that ends in a backslash followed by blanks too.
  string(REGEX REPLACE "\\\\[ \t]*\n" "${SPLICE}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(lines "${text}" PARENT_SCOPE)
endfunction()

# What follows #include on a line, or nothing when the line is no include.
# A comment closed on the line may stand before the directive, and one opened
# on an earlier line may end there.
function(include_operand line)
  set(operand "" PARENT_SCOPE)
  if(NOT line MATCHES "include|import")
    return()
  endif()
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
  string(REGEX REPLACE "^.*\\*/" "" line "${line}")
  if(line MATCHES "^[ \t]*(#|%:)[ \t]*(include_next|include|import)(.*)$")
    set(rest "${CMAKE_MATCH_3}")
    if(NOT rest MATCHES "^[A-Za-z0-9_]")
      string(STRIP "${rest}" rest)
      set(operand "${rest}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The rules for one include of the file being read (folder, own_rank and
# own_name name it): a header of the program as "layer/file.h" from its own
# layer or one below, and only a command's own header in a command; any
# header in <...> but the program's; nothing built by a macro.
function(check_include operand)
  if(operand MATCHES "^<([^>]*)>")
    set(included ${CMAKE_MATCH_1})
    set(spelled "<${included}>")
  elseif(operand MATCHES "^\"([^\"]*)\"")
    set(included ${CMAKE_MATCH_1})
    set(spelled "\"${included}\"")
  else()
    fault("includes ${operand}, a name made by the preprocessor")
    return()
  endif()
  if(included MATCHES "(^|/)\\.\\.?(/|$)")
    fault("includes ${spelled}, a path through '.' or '..'")
  elseif(spelled MATCHES "^<")
    if(included MATCHES "^(${LAYER_PATTERN})/")
      fault("includes ${spelled}: a header of the program is included as \"${included}\"")
    endif()
  elseif(NOT included MATCHES "^(${LAYER_PATTERN})/[A-Za-z0-9_]+\\.h$")
    fault("includes ${spelled}, which is not of the form \"layer/file.h\"")
  else()
    set(included_folder ${CMAKE_MATCH_1})
    list(FIND LAYERS ${included_folder} included_rank)
    get_filename_component(included_name ${included} NAME_WE)
    if(included_rank GREATER own_rank)
      fault("includes ${spelled} from '${included_folder}', a layer above '${folder}'")
    elseif(folder STREQUAL "commands" AND included_folder STREQUAL "commands"
           AND NOT included_name STREQUAL own_name)
      fault("the command '${own_name}' includes the command ${spelled}")
    endif()
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(SORT files)
foreach(file ${files})
  set(line_number 1)
  string(REGEX MATCH "^[^/]+" folder ${file})
  list(FIND LAYERS ${folder} own_rank)
  if(own_rank EQUAL -1)
    fault("the folder '${folder}' is no layer (${LAYERS})")
    continue()
  endif()
  get_filename_component(own_name ${file} NAME_WE)
  read_lines(${SOURCE_DIR}/${file})
  set(next_line 1)
  foreach(line IN LISTS lines)
    set(line_number ${next_line})
    math(EXPR next_line "${next_line} + 1")
    if(line MATCHES "${SPLICE}")
      string(REGEX MATCHALL "${SPLICE}" splices "${line}")
      list(LENGTH splices joined)
      math(EXPR next_line "${next_line} + ${joined}")
      string(REPLACE "${SPLICE}" "" line "${line}")
    endif()
    include_operand("${line}")
    if(NOT operand STREQUAL "")
      check_include("${operand}")
    endif()
  endforeach()
endforeach()

get_property(faults GLOBAL PROPERTY layer_faults)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layers")
endif()
