# The Debian binary package, made by CPack's DEB generator from the install rules: `make package`
# (or `cpack` in the build folder) writes octascope_<version>_<architecture>.deb. The test run
# builds it again in a folder of its own and checks it.

# The changelog Debian wants in every package's documentation, compressed as for the manual pages.
set(changelog ${CMAKE_BINARY_DIR}/changelog)
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog ${changelog}
  COMMAND ${GZIP_PROGRAM} -9nf ${changelog}
  DEPENDS data/changelog)
add_custom_target(octascope_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME octascope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Octascope developers")
set(CPACK_PACKAGE_CONTACT "The Octascope developers <octascope@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "eightfold-mirrored colour pattern show for the desktop")
set(CPACK_PACKAGE_DESCRIPTION [[
Octascope fills the screen with patterns drawn pixel by pixel in 640x480 with
256 colours, mirrored eightfold about the centre, in a palette that drifts and
rotates as they grow. Nineteen pattern generators take turns; any key ends it.
It re-creates a full-screen colour show for DOS frame by frame: the same seed
gives the same frames at any speed.

The package holds the show (a full-screen window), octascope-render, which
draws the same show without a screen as pictures, videos (with ffmpeg) and
frame-by-frame traces, and a screensaver for xscreensaver and xsecurelock, and
for Wayland compositors with layer surfaces (a live wallpaper, or an overlay
that an idle daemon starts).]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # name_version_architecture.deb
# The architecture is the build machine's, as dpkg --print-architecture gives it (the default).
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# A manual page that an install rule put in plainly is compressed in the staging tree.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress_man_pages.cmake)
include(CPack)

if(OCTASCOPE_TESTS AND NOT OCTASCOPE_SANITIZE)
  # Builds the package, checks it with lintian and the desktop and AppStream validators, and
  # installs it into an empty root. The saver is checked once the build has it. Nobody ships a
  # sanitizer build, so that one is not packaged.
  add_test(NAME package
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_CPACK_COMMAND}
                   $<TARGET_EXISTS:octascope-saver>)
  set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77)
endif()
