# Installation and the Debian package (scripts/package: cpack -G DEB).
set(VORLET_MAINTAINER "Vorlet developers <vorlet@example.org>" CACHE STRING "Maintainer of the package")
set(VORLET_SCREENSHOTS "https://example.org/vorlet/docs" CACHE STRING
  "Where the AppStream metadata finds the two screenshots of docs/")
set(VORLET_RELEASE_DATE 2026-12-20)
set(VORLET_CHANGELOG_DATE "Sun, 20 Dec 2026 12:00:00 +0000")

set(gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gen}/icons)
configure_file(packaging/${VORLET_APP_ID}.metainfo.xml.in ${gen}/${VORLET_APP_ID}.metainfo.xml @ONLY)
configure_file(packaging/vorlet.1.in ${gen}/vorlet.1 @ONLY)
configure_file(packaging/changelog.in ${gen}/changelog @ONLY)
configure_file(packaging/postinst.in ${gen}/postinst @ONLY)

# Debian wants manual pages and changelogs compressed, reproducibly.
foreach(doc vorlet.1 changelog)
  add_custom_command(OUTPUT ${gen}/${doc}.gz
    COMMAND gzip -9 -n -c ${gen}/${doc} > ${gen}/${doc}.gz
    DEPENDS ${gen}/${doc}
    VERBATIM)
endforeach()
set(VORLET_ICON_SIZES 16 32 48 64 128 256)
set(icons)
foreach(size ${VORLET_ICON_SIZES})
  list(APPEND icons ${gen}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND iconexport ${gen}/icons
  DEPENDS iconexport
  VERBATIM)
add_custom_target(vorlet_packaging ALL DEPENDS ${gen}/vorlet.1.gz ${gen}/changelog.gz ${icons})

install(TARGETS vorlet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${VORLET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${gen}/${VORLET_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${VORLET_ICON_SIZES})
  install(FILES ${gen}/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME vorlet.png)
endforeach()
install(FILES ${gen}/vorlet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/setup-dialog.png docs/chat-window.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text chat for up to four people on a local network")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One participant is the server and up to three clients join it; messages"
  "travel as single UDP datagrams in code page 932 (Shift_JIS), and the server"
  "relays them. Each participant sees a newest-first list in a thin window"
  "docked at the top of the screen, kept between runs in ~/.local/share/vorlet."
  "The program's texts are Japanese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORLET_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform plugin that draws on X11 is loaded at run time, so no
# library dependency names it. The installation gives the program the right
# to open low ports with setcap.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${gen}/postinst)
# The texts are Japanese; the windows' captions are laid out in IPAPGothic,
# whose line is about its size, and take Noto Sans CJK where it is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-noto-cjk | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
