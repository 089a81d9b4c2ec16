# What `cmake --install` (and so `make install` and the package) puts where, below the prefix:
#   games/                     rockfield and rockfield-sim (a game's programs, as Debian keeps
#                              them: /usr/games, /usr/local/games)
#   share/rockfield/           the interface file, pictures and sounds, where the program
#                              looks first (beside its own games/)
#   share/applications/        the desktop entry
#   share/icons/hicolor/       the icon at each size and as SVG
#   share/metainfo/            the AppStream description, for software centres
#   share/man/man6/            the manual pages
#   lib/systemd/system/        the board's service (rockfield-board, a package of its own)
#   share/doc/rockfield/       the copyright notice and the changelog

# Where the game is published: the software centre's link, and where it looks for the
# screenshot (copy Resources/screenshots/rockfield.png to HOMEPAGE/screenshots/rockfield.png).
set(ROCKFIELD_HOMEPAGE "https://rockfield.example" CACHE STRING "Where the game is published")
set(ROCKFIELD_APP_ID "example.rockfield.Rockfield" CACHE STRING "The AppStream id: the home's domain reversed, then the name")
set(ROCKFIELD_RELEASE_DATE "2026-12-23")

# Two packages: the game (rockfield) and the high-score board (rockfield-board), which plays
# replays with the game's pictures and so needs the game's data beside it.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)
set(ROCKFIELD_GAMES_DIR games)
install(TARGETS rockfield rockfield-sim RUNTIME DESTINATION ${ROCKFIELD_GAMES_DIR})
install(TARGETS rockfield-board RUNTIME DESTINATION ${ROCKFIELD_GAMES_DIR} COMPONENT board)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/rockfield-board.service DESTINATION lib/systemd/system COMPONENT board)

file(GLOB rockfield_pictures CONFIGURE_DEPENDS ${ROCKFIELD_RESOURCE_DIR}/*.tiff)
file(GLOB rockfield_sounds CONFIGURE_DEPENDS ${ROCKFIELD_RESOURCE_DIR}/*.wav)
install(FILES ${ROCKFIELD_RESOURCE_DIR}/MainWindow.ui ${rockfield_pictures} ${rockfield_sounds}
  ${ROCKFIELD_RESOURCE_DIR}/rockfield.png DESTINATION ${ROCKFIELD_DATA_DIR})

install(FILES ${ROCKFIELD_RESOURCE_DIR}/rockfield.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${ROCKFIELD_RESOURCE_DIR}/icons/rockfield-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME rockfield.png)
endforeach()
install(FILES ${ROCKFIELD_RESOURCE_DIR}/icons/rockfield.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(metainfo ${CMAKE_BINARY_DIR}/packaging/${ROCKFIELD_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rockfield.metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the changelog, compressed as the system's own are (no name or time stamp in the gzip header,
# so every build gives the same bytes).
set(compressed)
foreach(page man/rockfield.6 man/rockfield-sim.6 man/rockfield-board.6 changelog)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${page} ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page})
  list(APPEND compressed ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(rockfield_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/rockfield.6.gz ${CMAKE_BINARY_DIR}/packaging/man/rockfield-sim.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rockfield)
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/rockfield-board.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT board)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_SOURCE_DIR}/docs/board-api.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rockfield-board COMPONENT board)
