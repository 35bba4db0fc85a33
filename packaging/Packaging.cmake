# Installing and packaging. The build tree keeps its program names (station,
# station-slave, station-receiver); only the installed files carry the package's name.
# `cpack -G DEB` in the build folder makes the Debian package from these rules.

set(STATION_PACKAGE_NAME modbus-station)
# The desktop entry, icon and metainfo are named by this identifier.
set(STATION_APP_ID org.example.modbus_station)
set(STATION_HOMEPAGE "https://example.org/modbus-station")
set(STATION_DEVELOPER "Seed 61b55516 maintainers")
set(STATION_MAINTAINER "${STATION_DEVELOPER} <maintainers@users.noreply.c-seed-61b55516.example>")
set(packaging_dir ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The name and version the program reports.
configure_file(${packaging_dir}/StationVersion.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/StationVersion.h @ONLY)
target_include_directories(station PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_include_directories(station-service PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
if(TARGET base_CommandLine_test)
  target_include_directories(base_CommandLine_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
endif()
# The example config that a start from the menu copies into a new working folder.
qt_add_resources(station station_example PREFIX / BASE ${packaging_dir}
  FILES ${packaging_dir}/example-config.ini)

# Files that carry the name, version or identifier.
configure_file(${packaging_dir}/modbus-station.desktop.in ${packaging_out}/${STATION_APP_ID}.desktop @ONLY)
configure_file(${packaging_dir}/modbus-station.metainfo.xml.in ${packaging_out}/${STATION_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_dir}/changelog.in ${packaging_out}/changelog @ONLY)

# Man pages and the changelog go in compressed, as Debian's policy asks: gzip -9n keeps
# the package reproducible (no name or time stamp in the archive).
set(man_pages modbus-station.1 modbus-station-slave.1 modbus-station-receiver.1)
set(compressed)
foreach(page ${man_pages})
  add_custom_command(OUTPUT ${packaging_out}/${page}.gz
    COMMAND gzip -9n -c ${packaging_dir}/${page} > ${packaging_out}/${page}.gz
    DEPENDS ${packaging_dir}/${page} VERBATIM)
  list(APPEND compressed ${packaging_out}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND gzip -9n -c ${packaging_out}/changelog > ${packaging_out}/changelog.gz
  DEPENDS ${packaging_out}/changelog VERBATIM)
list(APPEND compressed ${packaging_out}/changelog.gz)
add_custom_target(packaging_files ALL DEPENDS ${compressed})

# Installed programs: the station under the package's name, the tools prefixed with it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# install(TARGETS) cannot rename; it is kept for its stripping, and the file renamed after.
foreach(target station station-service station-slave station-receiver)
  if(TARGET ${target})
    string(REGEX REPLACE "^station" "${STATION_PACKAGE_NAME}" installed ${target})
    # Debian's hardening: the relocations read-only once the program has started.
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
    install(TARGETS ${target} RUNTIME DESTINATION bin)
    install(CODE "set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${installed}\")
      file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${target}\" \"\${installed}\")
      # Stripped as Debian strips: without the compiler's notes either.
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\${installed}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()
endforeach()

install(FILES ${packaging_out}/${STATION_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${packaging_dir}/modbus-station.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${STATION_APP_ID}.svg)
install(FILES ${packaging_out}/${STATION_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(page ${man_pages})
  install(FILES ${packaging_out}/${page}.gz DESTINATION share/man/man1)
endforeach()
set(doc_dir share/doc/${STATION_PACKAGE_NAME})
install(FILES README.md ${packaging_dir}/copyright ${packaging_out}/changelog.gz DESTINATION ${doc_dir})
install(FILES docs/polling-log.png docs/trend-window.png DESTINATION ${doc_dir}/docs)
install(FILES ${packaging_dir}/example-config.ini DESTINATION ${doc_dir}/examples RENAME config.ini)
install(FILES ${packaging_dir}/lintian-overrides DESTINATION share/lintian/overrides RENAME ${STATION_PACKAGE_NAME})
# The service's unit, one instance per working folder; where Debian 12 keeps the units of
# its packages, outside the prefix.
install(FILES ${packaging_dir}/modbus-station@.service DESTINATION /lib/systemd/system)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${STATION_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${STATION_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitoring station for Modbus RTU field devices")
set(CPACK_PACKAGE_DESCRIPTION "A desktop station for field devices on a Modbus RTU serial line.
It polls a list of nodes (slave address, register, read function, alarm
rule) kept in an ini file, judges each value, writes a coloured,
time-stamped event log, raises its window while a node is in alarm and
keeps every read in an SQLite history with trend charts and CSV export.
It can also read and write blocks of registers and forward readings to
a server over TCP, and run without a window as a systemd service, one
instance per working folder (modbus-station@NAME).
.
The package also holds a Modbus RTU slave simulator serving on a
pseudo-terminal and a small receiving server for the upload link.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${STATION_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins Qt loads at run time, which no binary links and so no shlibs lookup finds:
# the SQLite driver of the history and the platform plugins (xcb, wayland, offscreen).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# Fonts for node names in Hebrew, Chinese and emoji; the window works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-wqy-microhei, fonts-noto-color-emoji")
include(CPack)
