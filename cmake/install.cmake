# What `cmake --install` (and so the package) puts where: the programs, their manual pages
# compressed, their shell completions, the desktop entry with its icon drawn by the show, the
# software-centre entry, and the licences.

find_program(GZIP_PROGRAM gzip REQUIRED)

# Installs a manual page compressed as Debian wants it (gzip -9n: best compression, no name or
# time stamp inside). The section is the file name's last suffix; a relative path is taken from
# the current source folder.
function(octascope_install_man page)
  get_filename_component(page ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])[^.]*$" "\\1" section ${name})
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3.tmp\" && mv \"$3.tmp\" \"$3\"" sh
            ${GZIP_PROGRAM} ${page} ${compressed}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}"
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

install(TARGETS octascope octascope-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages carry the project's version.
configure_file(data/octascope.6.in man/octascope.6 @ONLY)
configure_file(data/octascope-render.1.in man/octascope-render.1 @ONLY)
octascope_install_man(${CMAKE_BINARY_DIR}/man/octascope.6)
octascope_install_man(${CMAKE_BINARY_DIR}/man/octascope-render.1)
install(FILES data/octascope.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/org.octascope.Octascope.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Shell completions of both programs for bash and zsh, made from their tables of options; built
# with the saver, where X11 is there.
if(TARGET octascope_x11)
  add_executable(make_completions apps/octascope-render/make_completions.cpp
                                  apps/octascope-render/options.cpp apps/octascope-saver/options.cpp)
  target_link_libraries(make_completions PRIVATE octascope_x11)
  # The saver's options beside the renderer's, by their program's folder.
  target_include_directories(make_completions PRIVATE ${PROJECT_SOURCE_DIR}/apps)
  set(completion_dir ${CMAKE_BINARY_DIR}/completions)
  set(completion_files)
  foreach(program octascope-render octascope-saver)
    list(APPEND completion_files ${completion_dir}/bash/${program} ${completion_dir}/zsh/_${program})
    install(FILES ${completion_dir}/bash/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    install(FILES ${completion_dir}/zsh/_${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  endforeach()
  add_custom_command(
    OUTPUT ${completion_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}/bash ${completion_dir}/zsh
    COMMAND make_completions ${completion_dir}
    DEPENDS make_completions
    COMMENT "Writing the shell completions")
  add_custom_target(octascope_completions ALL DEPENDS ${completion_files})
endif()

# The icon, drawn by the show at build time at every size of the hicolor theme.
set(octascope_icon_sizes 16 32 48 64 128 256)
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size IN LISTS octascope_icon_sizes)
  list(APPEND icon_files ${icon_dir}/octascope-${size}.png)
  install(FILES ${icon_dir}/octascope-${size}.png RENAME octascope.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND make_icon ${icon_dir}
  DEPENDS make_icon
  COMMENT "Drawing the icon from the show")
add_custom_target(octascope_icons ALL DEPENDS ${icon_files})

# The project's licence and the banner font's notice, in one file as Debian names it; the font's
# notice also stands alone beside it.
set(copyright_file ${CMAKE_BINARY_DIR}/copyright)
add_custom_command(
  OUTPUT ${copyright_file}
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
          -DFONT_NOTICE=${CMAKE_BINARY_DIR}/FONT-NOTICE.txt -DOUTPUT=${copyright_file}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/make_copyright.cmake
  DEPENDS LICENSE ${CMAKE_BINARY_DIR}/FONT-NOTICE.txt cmake/make_copyright.cmake
  COMMENT "Writing the copyright file")
add_custom_target(octascope_copyright ALL DEPENDS ${copyright_file})
if(TARGET font_notice)
  add_dependencies(octascope_copyright font_notice)  # so that the notice is made by one rule only
endif()
install(FILES ${copyright_file} ${CMAKE_BINARY_DIR}/FONT-NOTICE.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
