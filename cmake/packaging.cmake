# The Debian package: what `cmake --install` lays out under /usr, plus the files Debian expects
# beside it, packed by CPack's DEB generator.
include(GNUInstallDirs)

set(VELTO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VELTO_EXECUTABLE})
set(VELTO_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-data)

configure_file(${PROJECT_SOURCE_DIR}/data/velto.metainfo.xml.in
  ${VELTO_PACKAGE_STAGE}/${VELTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${VELTO_PACKAGE_STAGE}/${VELTO_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${VELTO_DOC_DIR})

# Debian wants the man page and the changelog compressed, without a timestamp in the header
# (-n) so that rebuilding from the same sources gives the same bytes.
find_program(VELTO_GZIP gzip REQUIRED)
function(velto_gzipped source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VELTO_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/data/velto.1.in ${VELTO_PACKAGE_STAGE}/velto.1 @ONLY)
velto_gzipped(${VELTO_PACKAGE_STAGE}/velto.1 ${VELTO_PACKAGE_STAGE}/velto.1.gz)
velto_gzipped(${PROJECT_SOURCE_DIR}/data/changelog ${VELTO_PACKAGE_STAGE}/changelog.gz)
add_custom_target(velto_package_data ALL
  DEPENDS ${VELTO_PACKAGE_STAGE}/velto.1.gz ${VELTO_PACKAGE_STAGE}/changelog.gz)
install(FILES ${VELTO_PACKAGE_STAGE}/velto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VELTO_PACKAGE_STAGE}/changelog.gz DESTINATION ${VELTO_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELTO_EXECUTABLE})
set(CPACK_PACKAGE_VENDOR "Tumo")
set(CPACK_PACKAGE_CONTACT "Velto developers <velto@tumo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop host of the Velto remote-desktop client")
set(CPACK_PACKAGE_DESCRIPTION
  "Velto runs the Velto remote-desktop web application in native windows and\n"
  "answers its script bridge: device facts, clipboard, keeping the computer\n"
  "awake, notifications, screen sharing with remote pointer and keyboard\n"
  "control, saving received files and protecting short values with a key kept\n"
  "in the user's keyring.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Reached over D-Bus or a socket at run time, so no binary names them: the keyring that holds
# the protection key, the portal and PipeWire that share the screen on Wayland, and logind for
# the power actions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-desktop-portal, pipewire, default-logind | logind")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
