# `cmake --install` puts the game in the desktop's menu: the program (src/app), the menu entry,
# the icon in the sizes the icon theme looks for, and the man page.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/varrowind.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME varrowind.png)
endforeach()
# The man page, written from the README at build time.
install(FILES ${VRW_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
