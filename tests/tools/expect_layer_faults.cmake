# Runs the layer check on a fixture tree and compares what it reports with
# the faults the tree is known to hold, one "file:line: ..." a line:
#     cmake -DCHECK=check_layers.cmake -DTREE=<fixture> -P expect_layer_faults.cmake
# The check must fail, name every fault listed and no other.

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE}/src -P ${CHECK}
                RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${output}")
endif()

string(REGEX MATCHALL "[^\n]+:[0-9]+: [^\n]*" reported "${output}")
file(STRINGS ${TREE}/faults.txt expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${reported})
set(extra ${reported})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing "\n  " missing)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "not reported:\n  ${missing}\nreported, but no fault:\n  ${extra}")
endif()
