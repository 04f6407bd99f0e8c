# Run by CPack on the files it is about to package, after it has stripped the
# programs: manual pages and the changelog go into the package compressed
# (gzip -9n, as Debian's policy asks: best compression and no name or time
# stamp, so the same sources give the same package), and the programs lose
# the compiler's notes as well (.comment, .note), as dh_strip does.
if(NOT CPACK_TEMPORARY_DIRECTORY)
  message(FATAL_ERROR "run by CPack: CPACK_TEMPORARY_DIRECTORY is not set")
endif()
find_program(GZIP gzip REQUIRED)
file(GLOB_RECURSE manual_pages LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/*")
file(GLOB_RECURSE changelogs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/*/changelog")
foreach(file IN LISTS manual_pages changelogs)
  if(file MATCHES "\\.gz$" OR IS_SYMLINK "${file}")
    continue()
  endif()
  execute_process(COMMAND ${GZIP} -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

find_program(STRIP strip REQUIRED)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(file IN LISTS programs)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND NOT IS_SYMLINK "${file}")
    execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip ${file} failed")
    endif()
  endif()
endforeach()
