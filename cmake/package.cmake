# The release archive of the default bundle: `cpack` in the build folder (or
# the `package` target) makes a .tar.gz of "Tessaline Installer.app", or on
# macOS a disk image to drag it from. The archive's name says whether the
# bundle carries an offline payload.
get_filename_component(_bundleName "${BUNDLE_DIR}" NAME)
install(DIRECTORY "${BUNDLE_DIR}/" DESTINATION "${_bundleName}"
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        REGEX "/Contents/MacOS/installer$"
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME "Tessaline Installer")
set(CPACK_PACKAGE_VENDOR "Corvalis")
set(CPACK_PACKAGE_VERSION "4.0.4")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "The graphical installer of Tessaline SE")
if(OFFLINE_PAYLOAD_DIR)
    set(_flavour offline)
else()
    set(_flavour online)
endif()
set(CPACK_PACKAGE_FILE_NAME "Tessaline-Installer-${CPACK_PACKAGE_VERSION}-${_flavour}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(APPLE)
    set(CPACK_GENERATOR DragNDrop)
    set(CPACK_DMG_VOLUME_NAME "Tessaline Installer")
    set(CPACK_DMG_FORMAT UDZO)
else()
    set(CPACK_GENERATOR TGZ)
    # The bundle at the archive's top, as the disk image shows it.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
include(CPack)
