# Debian packages from the build: cpack -G DEB (run in the build folder) makes
#   wimblo      the client with its sounds, music, skins, desktop entry and icons
#   oru-server  the game server as a systemd service, with the round pictures
#   oru-tools   oru-bot (the headless client the server's bots run) and oru-pack
# The files only a package carries (unit, /etc configuration, Debian documents) are left out of a plain
# cmake --install.
include(GNUInstallDirs)

set(ORU_DEB_RELEASE 1)
set(ORU_DEB_VERSION "${PROJECT_VERSION}-${ORU_DEB_RELEASE}")
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${staged}/server-control)

# The changelog as Debian keeps it: gzip -9n, the same bytes on every build.
find_program(ORU_GZIP gzip)
if(ORU_GZIP)
  execute_process(COMMAND ${ORU_GZIP} -9nc ${packaging}/debian/changelog
    OUTPUT_FILE ${staged}/changelog.Debian.gz RESULT_VARIABLE gzipped)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/debian/changelog)

# Manual pages, compressed the same way.
file(MAKE_DIRECTORY ${staged}/man)
foreach(page "wimblo.6;client" "oru-server.6;server" "oru-bot.6;tools" "oru-pack.1;tools")
  list(GET page 0 name)
  list(GET page 1 component)
  string(REGEX REPLACE ".*\\." "" section ${name})
  if(ORU_GZIP)
    execute_process(COMMAND ${ORU_GZIP} -9nc ${packaging}/man/${name} OUTPUT_FILE ${staged}/man/${name}.gz)
    install(FILES ${staged}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
      COMPONENT ${component})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/man/${name})
endforeach()

# Debian keeps games in /usr/games: the client's package puts it there (a plain install keeps it in bin);
# it finds its data in ../share/wimblo either way.
if(TARGET wimblo)
  install(TARGETS wimblo RUNTIME DESTINATION games COMPONENT client EXCLUDE_FROM_ALL)
  install(TARGETS wimblo-http wimblo-audio LIBRARY DESTINATION ${ORU_MODULE_FOLDER} COMPONENT client
    EXCLUDE_FROM_ALL)
endif()

# Maintainer scripts and conffiles under the names dpkg expects.
foreach(script postinst prerm postrm)
  file(COPY_FILE ${packaging}/debian/server-${script} ${staged}/server-control/${script})
endforeach()
file(COPY_FILE ${packaging}/debian/server-conffiles ${staged}/server-control/conffiles)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/debian/server-postinst
  ${packaging}/debian/server-prerm ${packaging}/debian/server-postrm ${packaging}/debian/server-conffiles)

foreach(pair "client;wimblo" "server;oru-server" "tools;oru-tools")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${packaging}/debian/copyright ${staged}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${packaging}/debian/README.Debian
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/oru-server COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${packaging}/oru-server.service DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${packaging}/oru-server.ini DESTINATION /etc/oru-server COMPONENT server EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wimblo)
set(CPACK_PACKAGE_VENDOR "The Wimblo developers")
set(CPACK_PACKAGE_CONTACT "The Wimblo developers <wimblo@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL client server tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORU_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE wimblo)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/wimblo")
# Every package of the source at one version.
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME wimblo)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME oru-server)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME oru-tools)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, oru-tools (= ${ORU_DEB_VERSION})")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${staged}/server-control/postinst ${staged}/server-control/prerm ${staged}/server-control/postrm
  ${staged}/server-control/conffiles)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "online multiplayer caption-writing game
Wimblo is the desktop client of an online game where players write the
funniest caption for each picture and vote for the best one. It finds its
server through the server's address list, chats in rooms, plays the rounds
with sounds and music, and takes skins.")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "game server for the Wimblo caption-writing game
oru-server hosts Wimblo games: members and guests log on, chat in rooms and
play rounds of captions and votes, with bot players to fill the rooms. Its
HTTP side serves the round pictures, a home page, member registration,
Prometheus metrics and a health check.

The package runs it as the systemd service oru-server under its own system
user.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "headless client and package tool for Wimblo
oru-bot is a scriptable client without a window: oru-server runs it for its
bot players, and it drives load tests. oru-pack reads and writes the
client's package files (sounds, music, skins).")
include(CPack)
