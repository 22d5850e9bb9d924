# Refuses a quoted include that leaves its file's folder. A quoted include is looked up beside the
# including file before the include path, so "../x11/x11_host.h" or "sdl/sdl_host.h" would reach a
# layer the file's own library does not link, past the layers' include folders. Every include of
# another folder goes through the include path instead, as "picture/rgb.h" does.
# Run as: cmake -DROOT=<source dir> -P check_includes.cmake
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/apps/*.h
     ${ROOT}/apps/*.cpp)
set(refused)
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  cmake_path(GET file PARENT_PATH folder)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    # Beside the file: allowed only for a file of the same folder.
    if(target MATCHES "(^|/)\\.\\.?/" OR (target MATCHES "/" AND EXISTS ${ROOT}/${folder}/${target}))
      list(APPEND refused "${file}: #include \"${target}\" leaves the folder ${folder}")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n" text)
  message(FATAL_ERROR "${text}\nInclude another layer's header from the include path "
                      "(\"host/x11/x11_host.h\"), where its library is linked.")
endif()
