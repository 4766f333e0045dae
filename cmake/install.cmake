# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules. The application id is used the same way for the desktop
# entry, the icons and the AppStream metadata. The Debian package is built
# from debian/ by debhelper, which runs these rules and adds the copyright
# file, the changelog and the caption font's alias: Ghostscript reads font
# map aliases from /etc/ghostscript/fontmap.d only, and an install from
# source leaves /etc alone (scripts/setup.sh writes the same file there
# when the font name does not resolve).
include(GNUInstallDirs)
set(APP_ID org.stillframe.stillframe)

# The exporter and the wallpaper program are command-line tools: no
# desktop entry of their own (the menu entry's "Set as Wallpaper" actions
# run the wallpaper program).
install(TARGETS stillframe stillframe-export stillframe-wallpaper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
  install(FILES data/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${APP_ID}.png)
endforeach()

# The metadata's release and the manual page's are the version's, dated as
# its changelog entry
# (" -- NAME <ADDRESS>  Fri, 18 Dec 2026 12:00:00 +0000").
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog changelog_trailers REGEX "^ -- ")
list(GET changelog_trailers 0 trailer)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT trailer MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "the newest debian/changelog entry has no date: ${trailer}")
endif()
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
string(LENGTH "${CMAKE_MATCH_1}" day_digits)
set(day ${CMAKE_MATCH_1})
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(STILLFRAME_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${day})
configure_file(data/${APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/data/${APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual pages, with the same version and date, are installed
# compressed, as Debian does; -n leaves the time out, so the same text gives
# the same bytes.
find_program(GZIP gzip REQUIRED)
foreach(page IN ITEMS stillframe stillframe-export stillframe-wallpaper)
  configure_file(data/${page}.1.in ${CMAKE_BINARY_DIR}/data/${page}.1 @ONLY)
  set(man_page ${CMAKE_BINARY_DIR}/data/${page}.1.gz)
  add_custom_command(OUTPUT ${man_page} COMMAND ${GZIP} -9nc ${CMAKE_BINARY_DIR}/data/${page}.1 > ${man_page}
                     DEPENDS ${CMAKE_BINARY_DIR}/data/${page}.1 VERBATIM)
  list(APPEND man_pages ${man_page})
endforeach()
add_custom_target(stillframe_manual_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
