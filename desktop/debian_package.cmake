# cpack -G DEB in the build directory makes the Debian package of what
# cmake --install installs, as Debian's policy wants it: binaries stripped,
# run-time dependencies found by dpkg-shlibdeps, the licence as copyright,
# and the manuals and the changelog compressed (deb_staging.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME egaview)
set(CPACK_PACKAGE_VENDOR "the egaview authors")
set(CPACK_PACKAGE_CONTACT "the egaview authors <egaview@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for 16-colour EGA picture archives")
# Lines of at most 80 characters, as dpkg shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "egaview shows the pictures of an old DOS-era picture archive format:\n"
  "320 x 200 pictures in the 16 EGA colours, run-length coded, many to a file.\n"
  "It steps through them with the arrow keys exactly as the DOS program did,\n"
  "to the last pixel and message.\n"
  "\n"
  "egaarc, the companion tool, lists and checks archives, exports their\n"
  "pictures as PNG images, draws contact sheets and thumbnails, and packs new\n"
  "archives from PNG images.\n"
  "\n"
  "Archives open from the desktop's menu and file manager, with thumbnails.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Read by deb_staging.cmake, which runs in the staging directory before the
# package is made.
set(CPACK_EGAVIEW_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_EGAVIEW_RELEASE_DATE "Wed, 23 Dec 2026 12:00:00 +0000")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/deb_staging.cmake)
include(CPack)
