# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake; `make windows`):
# the show's layers as on Linux, the Win32 host, octascope.exe and octascope.scr linked statically,
# their zip, and with OCTASCOPE_TESTS the tests that run under wine.
#
# Read from the top-level file before its layers: the font tool, which runs at build time, is
# built here for this machine by a native build of its own, and the programs come after the host
# layer through octascope_windows().

include(ExternalProject)

# Programs that stand alone on a clean Windows: no libstdc++, libgcc or winpthread DLLs.
add_link_options(-static $<$<NOT:$<CONFIG:Debug>>:-s>)
# The checked string and memory calls of _FORTIFY_SOURCE live in libssp with mingw-w64.
link_libraries($<$<NOT:$<CONFIG:Debug>>:ssp>)

# The native build of the font tool: a project of one program, written into the build tree.
set(native_tools_source ${CMAKE_BINARY_DIR}/native-tools-src)
set(native_tools_binary ${CMAKE_BINARY_DIR}/native-tools)
file(CONFIGURE OUTPUT ${native_tools_source}/CMakeLists.txt @ONLY CONTENT [[
cmake_minimum_required(VERSION 3.25)
project(octascope_native_tools LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(ZLIB REQUIRED)
add_executable(make_font @PROJECT_SOURCE_DIR@/tools/make_font.cpp)
target_compile_options(make_font PRIVATE -Wall -Wextra -Werror)
target_link_libraries(make_font PRIVATE ZLIB::ZLIB)
]])
ExternalProject_Add(native_tools
  SOURCE_DIR ${native_tools_source}
  BINARY_DIR ${native_tools_binary}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  BUILD_BYPRODUCTS ${native_tools_binary}/make_font
  INSTALL_COMMAND ""
  # Rebuilt when the tool's source changes.
  BUILD_ALWAYS ON)
add_executable(make_font IMPORTED)
set_target_properties(make_font PROPERTIES IMPORTED_LOCATION ${native_tools_binary}/make_font)
add_dependencies(make_font native_tools)

# The host, the programs, the tests and the zip, once the layers up to the host are declared.
macro(octascope_windows)
  add_subdirectory(src/host/win32)
  add_subdirectory(apps/octascope-windows)
  if(OCTASCOPE_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
  endif()
endmacro()
