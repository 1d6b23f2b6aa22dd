# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules and the Debian package: the two programs, their manual pages, the desktop entry, the
# icon in three sizes, the AppStream metainfo, the copyright file and the changelog.
include(GNUInstallDirs)

set(GLYPHARY_DATA_DIR "${CMAKE_CURRENT_LIST_DIR}/../data")

if(TARGET glyphary)
  install(TARGETS glyphary RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(TARGETS glyphary-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(GLYPHARY_MAN_PAGES)
  install(FILES ${GLYPHARY_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# The desktop entry and the icon theme are the freedesktop way of showing a program in the menus;
# elsewhere (Windows) only the program is installed.
if(NOT UNIX OR APPLE)
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_PACKAGE_NAME "glyphary")
  include(CPack)
  return()
endif()

install(FILES "${GLYPHARY_DATA_DIR}/glyphary.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# The icon theme looks the picture up by the desktop entry's Icon= name, so every size is glyphary.*.
install(FILES "${GLYPHARY_DATA_DIR}/icons/glyphary-32.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps" RENAME glyphary.png)
install(FILES "${GLYPHARY_DATA_DIR}/icons/glyphary-256.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps" RENAME glyphary.png)
install(FILES "${GLYPHARY_DATA_DIR}/icons/glyphary.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# What software centres show of the program, and the licence terms in the form Debian reads them.
install(FILES "${GLYPHARY_DATA_DIR}/org.example.glyphary.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${GLYPHARY_DATA_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The changelog goes in compressed, as Debian's tools look for it, with no time stamp in the gzip
# header so that two builds of the same sources give the same package.
find_program(GLYPHARY_GZIP gzip REQUIRED)
set(glyphary_changelog "${CMAKE_BINARY_DIR}/changelog.gz")
add_custom_command(OUTPUT "${glyphary_changelog}"
                   COMMAND "${CMAKE_COMMAND}" -E copy "${GLYPHARY_DATA_DIR}/changelog" "${CMAKE_BINARY_DIR}/changelog"
                   COMMAND "${GLYPHARY_GZIP}" -n -9 -f "${CMAKE_BINARY_DIR}/changelog"
                   DEPENDS "${GLYPHARY_DATA_DIR}/changelog"
                   VERBATIM)
add_custom_target(glyphary_changelog ALL DEPENDS "${glyphary_changelog}")
install(FILES "${glyphary_changelog}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Debian package. Its dependencies are read off the linked libraries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "glyphary")
set(CPACK_PACKAGE_VENDOR "Glyphary developers")
set(CPACK_PACKAGE_CONTACT "Glyphary developers <glyphary@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the texts inside the TES: Arena executables")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standard dialogs read Qt's Russian translation; the libraries above do not bring it.
# Hunspell's library, read off the link as well, is named so that the package never goes without it.
# The Russian dictionary is what spelling reads; without it both programs work and spell nothing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libhunspell-1.7-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-ru")
# CPack puts the summary above this text and indents it as dpkg wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The DOS game TES: Arena keeps 156 of its texts as fixed-size byte blocks
inside its executable, in both editions (A.EXE and ACD.EXE). Glyphary opens
the executable in place, shows each block in a marker notation in which
control and zero bytes are visible, converts between Russian letters and the
ASCII codes that stand for them in the game by two keyboard layouts, measures
every edit against the block's byte limit, and writes the blocks back at
their offsets without touching anything else in the file. glyphary-cli
exchanges all 156 texts with gettext PO files and checks translations
before anything is written.")
include(CPack)
