# The Debian package: one package of everything `cmake --install` puts in place
# (both programs, the stand-in cleaning engine, the fonts, the desktop entry,
# icon, metainfo, manual page and copyright), below /usr. Its library
# dependencies are what dpkg-shlibdeps finds the programs linked against.
#
#   cpack -G DEB --config <build>/CPackConfig.cmake   (scripts/package does this)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME virirado)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk-space cleaner for your home folder")
set(CPACK_PACKAGE_DESCRIPTION
    "Virirado scans your home folder and lists what can go: caches, the Trash,\n"
    "the build folders of your projects and, when you ask, large downloads.\n"
    "Nothing is deleted before a preview, a check of every item and your\n"
    "confirmation, and every deletion is logged.\n"
    "\n"
    "The package holds the desktop app and virirado-engine, a read-only\n"
    "command-line engine that sizes a whole folder tree in parallel.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

set(VIRIRADO_PACKAGE_MAINTAINER "Virirado developers <virirado@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VIRIRADO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
