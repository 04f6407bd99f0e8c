# Checks that every folder of a source tree is one layer: a file includes only
# its own folder and the folders below it, and a command includes no other
# command. Run as
#     cmake -DSOURCE_DIR=<tree>/src -P check_layers.cmake
# It prints each broken rule as "file:line: ..." and fails when there is one.

# The layers, lowest first.
set(LAYERS platform ui model exchange screens commands app)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake")
endif()
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB folders LIST_DIRECTORIES true ${SOURCE_DIR}/*)
if(NOT folders)
  message(FATAL_ERROR "${SOURCE_DIR} holds no source folders")
endif()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(SORT files)
set(faults 0)
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" folder ${file})
  list(FIND LAYERS ${folder} own_rank)
  if(own_rank EQUAL -1)
    message("${file}:1: the folder '${folder}' is no layer (${LAYERS})")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  get_filename_component(own_name ${file} NAME_WE)
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included ${CMAKE_MATCH_1})
    string(REGEX MATCH "^[^/]+" included_folder ${included})
    list(FIND LAYERS ${included_folder} included_rank)
    if(included_rank GREATER own_rank)
      message("${file}:${line_number}: includes \"${included}\" from '${included_folder}', "
              "a layer above '${folder}'")
      math(EXPR faults "${faults} + 1")
    elseif(folder STREQUAL "commands" AND included_folder STREQUAL "commands")
      get_filename_component(included_name ${included} NAME_WE)
      if(NOT included_name STREQUAL own_name)
        message("${file}:${line_number}: the command '${own_name}' includes the command "
                "\"${included}\"")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layers")
endif()
