# Installs Quorvane as a desktop program and configures CPack. On Linux that
# is the executable plus a desktop entry, hicolor icons and AppStream
# metainfo, packed as a Debian package; elsewhere only the executable.
# Included from the top-level CMakeLists.txt once the quorvane target exists.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <quorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop website speed tester")
set(CPACK_PACKAGE_DESCRIPTION "Quorvane measures how quickly a website answers and delivers its page, as
seen from your own machine: name lookup, TCP connect latency and jitter, time
to first byte, download throughput, page size and total time. It grades the
site from A+ to F, gives tips, and saves a JSON test report on request.")
set(CPACK_STRIP_FILES ON)
# cpack (and make install) only copies what has been built; without this it
# first builds every target, tests included, which packing does not need.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # One id names the desktop entry, the metainfo and the icon, so desktops
  # can tie the three together.
  set(QUORVANE_APP_ID io.github.quorvane.Quorvane)
  set(QUORVANE_ICON_SIZES 16 22 24 32 48 64 128 256)

  add_subdirectory(packaging)

  install(FILES ${QUORVANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${QUORVANE_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size IN LISTS QUORVANE_ICON_SIZES)
    install(FILES ${QUORVANE_ICON_ROOT}/${size}x${size}/apps/${QUORVANE_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Library dependencies are read off the binary, so they match what it links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt loads its SQLite driver, which keeps the history, as a plugin at run
  # time, so the binary cannot name it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6sql6-sqlite)
  # The window's symbols are emoji; without a colour emoji font they show as boxes.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
