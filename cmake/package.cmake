# The release archive of the default bundle. The `release` target lays the
# bundle out and packs it into RELEASE_DIR: Tessaline-Installer-4.0.4-offline.tar.gz
# (-online when the bundle has no payload), holding "Tessaline Installer.app"
# at its top, and its .sha256. The same build gives the same bytes
# (cmake/releasearchive.cmake). On macOS, `cpack` makes a disk image to drag
# the bundle from.
get_filename_component(_bundleName "${BUNDLE_DIR}" NAME)
set(RELEASE_VERSION "4.0.4")
if(OFFLINE_PAYLOAD_DIR)
    set(_flavour offline)
else()
    set(_flavour online)
endif()
set(RELEASE_NAME "Tessaline-Installer-${RELEASE_VERSION}-${_flavour}")
set(RELEASE_DIR "${CMAKE_BINARY_DIR}/release" CACHE PATH
    "Where the release target writes the release archive and its .sha256")

add_custom_target(release
    COMMAND ${CMAKE_COMMAND} "-DBUNDLE=${BUNDLE_DIR}" "-DOUTPUT_DIR=${RELEASE_DIR}" "-DNAME=${RELEASE_NAME}"
            "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" -P "${CMAKE_CURRENT_LIST_DIR}/releasearchive.cmake"
    COMMENT "Packing the release archive ${RELEASE_DIR}/${RELEASE_NAME}.tar.gz"
    VERBATIM)
add_dependencies(release bundle)

if(APPLE)
    install(DIRECTORY "${BUNDLE_DIR}/" DESTINATION "${_bundleName}" USE_SOURCE_PERMISSIONS)
    set(CPACK_PACKAGE_NAME "Tessaline Installer")
    set(CPACK_PACKAGE_VENDOR "Corvalis")
    set(CPACK_PACKAGE_VERSION "${RELEASE_VERSION}")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The graphical installer of Tessaline SE")
    set(CPACK_PACKAGE_FILE_NAME "${RELEASE_NAME}")
    set(CPACK_PACKAGE_CHECKSUM SHA256)
    set(CPACK_GENERATOR DragNDrop)
    set(CPACK_DMG_VOLUME_NAME "Tessaline Installer")
    set(CPACK_DMG_FORMAT UDZO)
    include(CPack)
endif()
