# Lays out a runnable installer bundle in the build tree:
#   Tessaline Installer.app/Contents/MacOS/installer
#   Tessaline Installer.app/Contents/Resources/{offline.json,install.sh,upgrade.sh,uninstall.sh,offline.tbz2}
# The blank in the folder's name is deliberate: the installer must find its
# payload wherever the bundle lies.
set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/Tessaline Installer.app")
set(BUNDLE_RESOURCES "${BUNDLE_DIR}/Contents/Resources")
set(SAMPLE_PAYLOAD "${CMAKE_SOURCE_DIR}/samples/offline")
file(GLOB_RECURSE SAMPLE_PRODUCT_FILES CONFIGURE_DEPENDS "${SAMPLE_PAYLOAD}/product/*")

add_custom_command(
    OUTPUT "${BUNDLE_RESOURCES}/offline.tbz2"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_RESOURCES}"
    COMMAND tar -C "${SAMPLE_PAYLOAD}/product" --owner=0 --group=0 --sort=name -cjf
            "${BUNDLE_RESOURCES}/offline.tbz2" .
    DEPENDS ${SAMPLE_PRODUCT_FILES}
    COMMENT "Packing the sample offline archive"
    VERBATIM)

add_custom_target(bundle ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_DIR}/Contents/MacOS" "${BUNDLE_RESOURCES}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:installer>" "${BUNDLE_DIR}/Contents/MacOS/installer"
    COMMAND ${CMAKE_COMMAND} -E copy
            "${SAMPLE_PAYLOAD}/offline.json" "${SAMPLE_PAYLOAD}/install.sh"
            "${SAMPLE_PAYLOAD}/upgrade.sh" "${SAMPLE_PAYLOAD}/uninstall.sh" "${BUNDLE_RESOURCES}"
    DEPENDS installer "${BUNDLE_RESOURCES}/offline.tbz2"
            "${SAMPLE_PAYLOAD}/offline.json" "${SAMPLE_PAYLOAD}/install.sh"
            "${SAMPLE_PAYLOAD}/upgrade.sh" "${SAMPLE_PAYLOAD}/uninstall.sh"
    COMMENT "Laying out ${BUNDLE_DIR}"
    VERBATIM)
