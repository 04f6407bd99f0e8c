# Checks the libraries of the program that a link line names, as the build
# wrote the line:
#     cmake -DLINK_FILE=<link.txt> -DNAMED=<libraries> -DNOT_NAMED=<libraries>
#           -P expect_link_line.cmake
# Both lists are separated by commas. Every library of NAMED must be on the
# line and none of NOT_NAMED.

cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" NAMED "${NAMED}")
string(REPLACE "," ";" NOT_NAMED "${NOT_NAMED}")

file(READ ${LINK_FILE} line)
string(REGEX MATCHALL "libvelt_[a-z_]+\\.a" found "${line}")
set(libraries "")
foreach(file ${found})
  string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" library ${file})
  list(APPEND libraries ${library})
endforeach()
list(REMOVE_DUPLICATES libraries)
set(faults "")
foreach(library ${NAMED})
  if(NOT library IN_LIST libraries)
    list(APPEND faults "${library} is not linked")
  endif()
endforeach()
foreach(library ${NOT_NAMED})
  if(library IN_LIST libraries)
    list(APPEND faults "${library} is linked")
  endif()
endforeach()
if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults}: the line names ${libraries}\n${line}")
endif()
message("links ${libraries}")
