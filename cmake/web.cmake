# The web page: the show's core and the web host compiled to WebAssembly (cmake/wasm.cmake), and
# the page's static files beside it in ${CMAKE_BINARY_DIR}/site. The target `web` builds it; in an
# optimised build with tests it is part of the default build, for the tests of the page. The
# sources are those of the show's libraries, so the page runs the same code as the programs.

include(${CMAKE_CURRENT_LIST_DIR}/wasm.cmake)

set(web_site ${CMAKE_BINARY_DIR}/site)

if(NOT OCTASCOPE_WASM_OK)
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E echo
            "web: no clang++ for ${OCTASCOPE_WASM_TARGET} (scripts/install-deps --tests installs it)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

# Every source file of the show's layers up to the host layer, with their include folders (each
# layer's own, so that the layering holds here too) and the generated font.
set(web_sources "")
set(web_includes "")
foreach(lib octascope_core octascope_display octascope_state octascope_palette octascope_patterns
            octascope_control octascope_picture octascope_flashes octascope_host octascope_web)
  if(NOT TARGET ${lib})
    continue()
  endif()
  get_target_property(lib_includes ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  if(lib_includes)
    list(APPEND web_includes ${lib_includes})
  endif()
  get_target_property(lib_sources ${lib} SOURCES)
  if(NOT lib_sources)
    continue()
  endif()
  get_target_property(lib_dir ${lib} SOURCE_DIR)
  foreach(src IN LISTS lib_sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${lib_dir} OUTPUT_VARIABLE src)
    if(src MATCHES "\\.cpp$")
      list(APPEND web_sources ${src})
    elseif(src MATCHES "font8x16\\.inc$")
      cmake_path(GET src PARENT_PATH font_inc_dir)
      list(APPEND web_includes ${font_inc_dir})
      set(web_font ${src})
      set(web_font_lib ${lib})  # the library whose build generates it
    endif()
  endforeach()
endforeach()
# The web host sits in the host layer's folder.
list(APPEND web_sources ${PROJECT_SOURCE_DIR}/src/host/web/web_host.cpp)
list(REMOVE_DUPLICATES web_sources)
list(REMOVE_DUPLICATES web_includes)
list(TRANSFORM web_includes PREPEND -I)
# Highway's headers for the scaled copy's 128-bit SIMD (its own folder: see the top-level file).
if(OCTASCOPE_HWY_DIR)
  list(APPEND web_includes -isystem ${OCTASCOPE_HWY_DIR})
endif()
file(GLOB_RECURSE web_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)

# One compile and link of the whole module: it is small, and link-time optimisation sees it all.
# Checked to hold no SIMD, so that every browser with WebAssembly loads it.
set(web_wasm ${web_site}/octascope.wasm)
add_custom_command(
  OUTPUT ${web_wasm}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_site}
  COMMAND ${octascope_wasm_cxx} ${octascope_wasm_flags} ${octascope_wasm_table_flags}
          ${web_includes} ${web_sources} -o ${web_wasm}.tmp
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OCTASCOPE_WASM_OBJDUMP} -DKERNEL=${web_wasm}.tmp -DPLAIN=ON
          -P ${PROJECT_SOURCE_DIR}/cmake/wasm_kernel_check.cmake
  COMMAND ${CMAKE_COMMAND} -E rename ${web_wasm}.tmp ${web_wasm}
  DEPENDS ${web_sources} ${web_headers} ${web_font} ${PROJECT_SOURCE_DIR}/cmake/wasm.cmake
          ${PROJECT_SOURCE_DIR}/cmake/wasm_kernel_check.cmake
  COMMENT "Compiling the show's core to WebAssembly"
  COMMAND_EXPAND_LISTS VERBATIM)

# The copy by area in SIMD, a kernel module over the core's memory that the page loads where the
# browser runs SIMD (src/picture/rgb_wasm.h); checked to keep nothing of its own there.
set(web_kernel ${web_site}/octascope-simd.wasm)
set(web_kernel_source ${PROJECT_SOURCE_DIR}/src/picture/rgb_wasm_kernel.cpp)
add_custom_command(
  OUTPUT ${web_kernel}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_site}
  COMMAND ${octascope_wasm_cxx} ${octascope_wasm_kernel_flags} -I${PROJECT_SOURCE_DIR}/src
          ${web_kernel_source} -o ${web_kernel}.tmp
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OCTASCOPE_WASM_OBJDUMP} -DKERNEL=${web_kernel}.tmp
          -P ${PROJECT_SOURCE_DIR}/cmake/wasm_kernel_check.cmake
  COMMAND ${CMAKE_COMMAND} -E rename ${web_kernel}.tmp ${web_kernel}
  DEPENDS ${web_kernel_source} ${PROJECT_SOURCE_DIR}/src/picture/rgb_wasm.h
          ${PROJECT_SOURCE_DIR}/cmake/wasm.cmake ${PROJECT_SOURCE_DIR}/cmake/wasm_kernel_check.cmake
  COMMENT "Compiling the copy by area's SIMD kernel to WebAssembly"
  COMMAND_EXPAND_LISTS VERBATIM)

# The page's own files, copied as they are (the page, the scripts and the style sheet without their
# comments and indentation), and the font's licence notice.
set(web_page_files index.html octascope.js core.js link.js view.js gl_view.js still.js time.js moment.js
                   octascope.css octascope-worker.js manifest.webmanifest favicon.svg)
set(web_outputs ${web_wasm} ${web_kernel})
foreach(f IN LISTS web_page_files)
  if(f MATCHES "\\.(js|css|html)$")
    set(copy ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/web/${f} -DOUTPUT=${web_site}/${f}
             -P ${PROJECT_SOURCE_DIR}/cmake/web_script.cmake)
  else()
    set(copy ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${f} ${web_site}/${f})
  endif()
  add_custom_command(
    OUTPUT ${web_site}/${f}
    COMMAND ${copy}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${f} ${PROJECT_SOURCE_DIR}/cmake/web_script.cmake)
  list(APPEND web_outputs ${web_site}/${f})
endforeach()
add_custom_command(
  OUTPUT ${web_site}/FONT-NOTICE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/FONT-NOTICE.txt ${web_site}/FONT-NOTICE.txt
  DEPENDS ${CMAKE_BINARY_DIR}/FONT-NOTICE.txt)
list(APPEND web_outputs ${web_site}/FONT-NOTICE.txt)

# The installed page's icons, drawn by the show as the desktop icon is, from another moment of the
# same seed, whose broad areas keep the large icon small.
set(web_icons ${web_site}/octascope-192.png ${web_site}/octascope-512.png)
add_custom_command(
  OUTPUT ${web_icons}
  COMMAND make_icon --frames 700000 --size 192 --size 512 ${web_site}
  DEPENDS make_icon
  COMMENT "Drawing the web page's icons from the show")
list(APPEND web_outputs ${web_icons})

# The service worker, last: its version is a digest of everything else it keeps.
set(web_cached_files ${web_outputs})
list(TRANSFORM web_cached_files REPLACE "^${web_site}/" "")
add_custom_command(
  OUTPUT ${web_site}/sw.js
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js -DSITE=${web_site}
          "-DFILES=${web_cached_files}" -DOUTPUT=${web_site}/sw.js
          -P ${PROJECT_SOURCE_DIR}/cmake/web_service_worker.cmake
  COMMAND ${CMAKE_COMMAND} -DINPUT=${web_site}/sw.js -DOUTPUT=${web_site}/sw.js
          -P ${PROJECT_SOURCE_DIR}/cmake/web_script.cmake
  DEPENDS ${web_outputs} ${PROJECT_SOURCE_DIR}/web/sw.js ${PROJECT_SOURCE_DIR}/cmake/web_script.cmake
          ${PROJECT_SOURCE_DIR}/cmake/web_service_worker.cmake
  VERBATIM)
list(APPEND web_outputs ${web_site}/sw.js)

# The module again with the exports that only the tests use (the trace, the raw state), for the
# core test to compare with the native renderer; the site's module is compared with this one.
set(web_test_wasm ${CMAKE_BINARY_DIR}/web-test/octascope-test.wasm)
set(web_test_exports ${PROJECT_SOURCE_DIR}/tests/web/web_test_exports.cpp)
if(OCTASCOPE_TESTS AND NOT OCTASCOPE_SANITIZE)
  add_custom_command(
    OUTPUT ${web_test_wasm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/web-test
    COMMAND ${octascope_wasm_cxx} ${octascope_wasm_flags} ${octascope_wasm_table_flags}
            ${web_includes} ${web_sources} ${web_test_exports} -o ${web_test_wasm}
    DEPENDS ${web_sources} ${web_test_exports} ${web_headers} ${web_font}
            ${PROJECT_SOURCE_DIR}/cmake/wasm.cmake
    COMMENT "Compiling the show's core to WebAssembly with the tests' exports"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(web_test_module ALL DEPENDS ${web_test_wasm})
  add_dependencies(web_test_module ${web_font_lib})
  add_custom_target(web ALL DEPENDS ${web_outputs})
else()
  add_custom_target(web DEPENDS ${web_outputs})
endif()
add_dependencies(web ${web_font_lib} font_notice)
