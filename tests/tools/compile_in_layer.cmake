# Compiles a file that includes one header, with the include folders of a
# library, and checks whether it compiles or fails for want of the header:
#     cmake -DCOMPILER=c++ -DINCLUDES=<folders> -DHEADER=layer/file.h
#           -DOUTCOME=compiles|fails -DWORK_DIR=<folder> -P compile_in_layer.cmake

file(MAKE_DIRECTORY ${WORK_DIR})
set(probe ${WORK_DIR}/probe.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")
set(flags -std=c++20 -fsyntax-only)
foreach(folder ${INCLUDES})
  list(APPEND flags -I${folder})
endforeach()
execute_process(COMMAND ${COMPILER} ${flags} ${probe} RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE ";" " " shown "${COMPILER};${flags};${probe}")
if(OUTCOME STREQUAL "compiles")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile:\n${shown}\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} should not be found, but compiled:\n${shown}")
elseif(NOT output MATCHES "${HEADER}'?: No such file|'${HEADER}' file not found")
  message(FATAL_ERROR "${HEADER} failed for another reason than its absence:\n${shown}\n${output}")
endif()
