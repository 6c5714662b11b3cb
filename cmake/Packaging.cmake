# Installing like Debian software: what the subfolders do not install
# themselves (manual pages, the service program and its unit file, which may
# come from elsewhere in the tree), and `cpack -G DEB`. Included last, so
# that every target exists by now.

# Manual pages, written by hand in roff, compressed as Debian keeps them.
find_program(GZIP_PROGRAM gzip)
foreach(page silotherm.1 silotherm-cli.1 ft3sim.1)
  set(src ${PROJECT_SOURCE_DIR}/data/man/${page})
  if(GZIP_PROGRAM)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9nc ${src} > ${out}
      DEPENDS ${src} VERBATIM)
    list(APPEND SILOTHERM_MAN_PAGES ${out})
  else()
    list(APPEND SILOTHERM_MAN_PAGES ${src})
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${SILOTHERM_MAN_PAGES})
install(FILES ${SILOTHERM_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The service program, wherever in the tree it is built.
if(TARGET silotherm-server)
  install(TARGETS silotherm-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Its systemd unit(s), when the tree has them.
file(GLOB SILOTHERM_UNIT_FILES ${PROJECT_SOURCE_DIR}/data/*.service ${PROJECT_SOURCE_DIR}/data/systemd/*.service)
if(SILOTHERM_UNIT_FILES)
  install(FILES ${SILOTHERM_UNIT_FILES} DESTINATION lib/systemd/system)
endif()

# The Debian package. Library dependencies come from dpkg-shlibdeps; the Qt
# plugins the programs load at run time are named here, as no linker sees
# them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME silotherm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "silotherm developers <silotherm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grain temperature monitor for the silos of an elevator")
set(CPACK_PACKAGE_DESCRIPTION
  "Polls the temperature sensors in the grain of an elevator's silos over an RS-485/RS-232 line \
(FT3-framed controller protocol), shows the silo board, history and graphs, raises alarms, prints \
temperature protocols and publishes each poll over MQTT. Holds the window program silotherm, the \
command-line tool silotherm-cli, the controller simulator ft3sim and the library libft3share.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Quick to make and to unpack; xz would save a few megabytes at many times
# the time.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(SILOTHERM_RUNTIME_DEPENDS)
if(TARGET silotherm)
  list(APPEND SILOTHERM_RUNTIME_DEPENDS qt6-qpa-plugins)
endif()
if(TARGET silotherm_archive)
  list(APPEND SILOTHERM_RUNTIME_DEPENDS libqt6sql6-sqlite libqt6sql6-psql)
endif()
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${SILOTHERM_RUNTIME_DEPENDS})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto-clients")
include(CPack)
