# `cmake --install` puts the game in the desktop's menu: the program (src/app), the menu entry
# and the icon in the sizes the icon theme looks for.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/varrowind.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME varrowind.png)
endforeach()
