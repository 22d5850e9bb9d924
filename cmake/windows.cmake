# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake; `make windows`):
# the show's layers as on Linux, the Win32 host, octascope.exe and octascope.scr linked statically,
# their zip, and with OCTASCOPE_TESTS the tests that run under wine.
#
# Read from the top-level file before its layers: the font and icon tools, which run at build time,
# are built here for this machine by a native build of their own, and the programs come after the
# host layer through octascope_windows().

include(ExternalProject)

# Programs that stand alone on a clean Windows: no libstdc++, libgcc or winpthread DLLs.
add_link_options(-static $<$<NOT:$<CONFIG:Debug>>:-s>)
# The checked string and memory calls of _FORTIFY_SOURCE live in libssp with mingw-w64.
link_libraries($<$<NOT:$<CONFIG:Debug>>:ssp>)

# The native build of the tools: this project for this machine, configured to its tools alone
# (OCTASCOPE_NATIVE_TOOLS): the layers up to the headless one, and the tools.
set(native_tools_binary ${CMAKE_BINARY_DIR}/native)
set(native_tools make_font make_icon)
ExternalProject_Add(native_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${native_tools_binary}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DOCTASCOPE_NATIVE_TOOLS=ON -DOCTASCOPE_TESTS=OFF
             -DOCTASCOPE_WERROR=${OCTASCOPE_WERROR} -DOCTASCOPE_FONT=${OCTASCOPE_FONT}
  BUILD_BYPRODUCTS ${native_tools_binary}/make_font ${native_tools_binary}/make_icon
  INSTALL_COMMAND ""
  # Rebuilt when a tool's source, or the show it draws from, changes.
  BUILD_ALWAYS ON)
foreach(tool ${native_tools})
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${native_tools_binary}/${tool})
  add_dependencies(${tool} native_tools)
endforeach()

# The programs' icon, drawn by the show at every size Windows asks of a program's icon.
set(octascope_ico ${CMAKE_BINARY_DIR}/icons/octascope.ico)
add_custom_command(
  OUTPUT ${octascope_ico}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND make_icon --ico ${octascope_ico}
  DEPENDS make_icon ${native_tools_binary}/make_icon
  COMMENT "Drawing the Windows icon from the show")
add_custom_target(octascope_ico ALL DEPENDS ${octascope_ico})

# The host, the programs, the tests and the zip, once the layers up to the host are declared.
macro(octascope_windows)
  add_subdirectory(src/host/win32)
  add_subdirectory(apps/octascope-windows)
  if(OCTASCOPE_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
  endif()
endmacro()
