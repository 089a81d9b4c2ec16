# `make package`: a Debian package of what `cmake --install` puts below /usr, and its debug
# symbols in a package of their own. The libraries it needs are found from the binaries by
# dpkg-shlibdeps; only what the program and Qt open at run time by name is listed here.
set(ROCKFIELD_MAINTAINER "The Rockfield developers <maintainers@users.noreply.c-seed-ee7dd7ed.example>"
  CACHE STRING "The package's maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rockfield)
set(CPACK_PACKAGE_VENDOR "The Rockfield developers")
set(CPACK_PACKAGE_CONTACT "${ROCKFIELD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: steer a ship through asteroids and shoot them apart")
set(CPACK_PACKAGE_DESCRIPTION "Rockfield is a desktop arcade game. Your ship sits in a field of drifting,
spinning asteroids and shoots them apart: a large rock breaks into medium
ones, a medium one into small ones, and a small one vanishes. Clear the field
and the next level brings one more rock; touch a rock while your shield is
down and you lose a ship. It runs on X11 and natively on Wayland.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ROCKFIELD_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL is loaded by name once sound or a pad needs it (every function the game calls is in
# SDL 2.0.12 and later). Qt's X11 window system and TIFF reader are plugins it opens by name;
# the Wayland one is wanted on a Wayland desktop, where without it the game runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

# The game and the board, each a package of its own with its own debug symbols.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game board)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME rockfield)
set(CPACK_DEBIAN_GAME_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME rockfield-board)
set(CPACK_DEBIAN_BOARD_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_GAME_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_BOARD_DESCRIPTION "shared high-score board for Rockfield that keeps only proven games
A server for a club, a school or a LAN party: Rockfield sends each game's
replay, the board plays it to its end on the game's own code and keeps it
only when every checkpoint agrees, so a score cannot be claimed, only
played. Anyone can download a kept game and watch it. The games are kept
in SQLite, or in PostgreSQL for several board processes; a systemd unit
runs it as a user of its own.")
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION games)
# The board plays replays with the game's pictures (rockfield's data); Qt SQL's drivers are
# plugins it opens by name, as is the TIFF reader.
set(CPACK_DEBIAN_BOARD_PACKAGE_DEPENDS "rockfield (= ${PROJECT_VERSION}), libqt6sql6-sqlite, libqt6sql6-psql, qt6-image-formats-plugins, passwd")
set(CPACK_DEBIAN_BOARD_PACKAGE_CONTROL_EXTRA
  "${CMAKE_CURRENT_LIST_DIR}/board/postinst;${CMAKE_CURRENT_LIST_DIR}/board/prerm;${CMAKE_CURRENT_LIST_DIR}/board/postrm")
set(CPACK_DEBIAN_BOARD_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_BOARD_PACKAGE_RECOMMENDS "")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)
include(CPack)
