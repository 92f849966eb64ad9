# The Debian package: `cpack -G DEB` in a build folder (scripts/package
# makes a Release build and runs it). Everything the install rules put
# under the prefix goes in; the library dependencies are computed by
# dpkg-shlibdeps from the binaries.

set(CPACK_PACKAGE_NAME glintara)
set(CPACK_PACKAGE_VENDOR "The Glintara Team")
set(GLINTARA_PACKAGE_MAINTAINER "The Glintara Team <team@glintara.org>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${GLINTARA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture viewer that moves a star about a black window")
set(CPACK_PACKAGE_DESCRIPTION
  "Glintara shows a picture, the star, in the middle of a black window; the
arrow keys move it one pixel at a time. The star can be a GIF picture
(animated GIFs play), a PNG, JPEG, BMP or icon file, a Windows or enhanced
metafile, or the first frame of an AVI video. Pictures open from the file
manager, the command line, a drop on the window, or an open dialog that
previews each file and plays AVI videos.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the fonts that libwmf draws metafile text
# with (without them it plays no metafile), the canvas's text font, and the
# media backends that Qt loads as plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's documentation files, made from the sources at configure time.
set(doc ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${doc})
configure_file(${CMAKE_SOURCE_DIR}/cmake/copyright.in ${doc}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${doc}/changelog @ONLY)
add_custom_command(OUTPUT ${doc}/changelog.gz
  COMMAND gzip -9 -n -c ${doc}/changelog > ${doc}/changelog.gz
  DEPENDS ${doc}/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${doc}/changelog.gz)
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glintara)

include(CPack)
