# Run by CPack on its staging tree before it makes the package: compresses with gzip -9n any
# manual page that an install rule put in uncompressed, as Debian wants every page.
find_program(GZIP_PROGRAM gzip REQUIRED)
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(page IN LISTS files)
  if(page MATCHES "/man/man[1-9]/[^/]+$" AND NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    message(STATUS "Compressing the manual page ${page}")
    execute_process(COMMAND ${GZIP_PROGRAM} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
