# Install rules and the Debian package. The application id is used the same
# way for the desktop entry, the icons and the AppStream metadata.
include(GNUInstallDirs)
set(APP_ID org.stillframe.stillframe)

install(TARGETS stillframe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
  install(FILES data/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${APP_ID}.png)
endforeach()

# Manual pages and the Debian changelog are installed compressed, as Debian
# does; -n leaves the time out, so the same text gives the same bytes.
find_program(GZIP gzip REQUIRED)
function(gzipped source output)
  add_custom_command(OUTPUT ${output} COMMAND ${GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_dir})
gzipped(${CMAKE_SOURCE_DIR}/data/stillframe.1 ${packaging_dir}/stillframe.1.gz)
gzipped(${CMAKE_SOURCE_DIR}/packaging/changelog ${packaging_dir}/changelog.Debian.gz)
add_custom_target(stillframe_compressed_docs ALL
                  DEPENDS ${packaging_dir}/stillframe.1.gz ${packaging_dir}/changelog.Debian.gz)
install(FILES ${packaging_dir}/stillframe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${packaging_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/stillframe)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME stillframe)

# Ghostscript reads font map aliases from /etc/ghostscript/fontmap.d only.
# The package ships the caption font's alias there as a conffile; an
# install from source leaves /etc alone (scripts/setup.sh writes the same
# file when the font name does not resolve).
install(FILES data/50stillframe-dejavu.conf DESTINATION /etc/ghostscript/fontmap.d
        COMPONENT fontmap EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stillframe)
set(CPACK_PACKAGE_VENDOR "The Stillframe developers")
set(CPACK_PACKAGE_CONTACT "The Stillframe developers <developers@stillframe.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of everything: the default component and the font alias.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};stillframe;Unspecified;/"
                                 "${CMAKE_BINARY_DIR};stillframe;fontmap;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://stillframe.invalid/)
# Libraries come from the binary's own links (shlibdeps); the caption needs
# Ghostscript (for libspectre's rendering) and the font the alias names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ghostscript, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fixed still picture computed on the GPU, shown full-screen")
set(CPACK_PACKAGE_DESCRIPTION "Stillframe computes a grey picture of 1920x1080 pixels with a single OpenGL
fragment shader and shows it full-screen with the pointer hidden: streaked
paper holding a row of wire coils above and a wall of door-like assemblies
below, ray-marched and supersampled, with one caption line rasterised from
a small PostScript page. It prints how long the run took and keeps showing
the picture until Escape is pressed or the window is closed.

It needs an OpenGL 4.3 driver and a screen at least 1920 pixels wide.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/conffiles ${CMAKE_SOURCE_DIR}/packaging/preinst
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
