# Lays out a runnable installer bundle in the build tree:
#   Tessaline Installer.app/Contents/MacOS/installer
#   Tessaline Installer.app/Contents/Resources/{offline.json,install.sh,upgrade.sh,uninstall.sh,offline.tbz2}
# with the sample product as its offline payload. The blank in the folder's
# name is deliberate: the installer must find its payload wherever it lies.
set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/Tessaline Installer.app")
set(BUNDLE_RESOURCES "${BUNDLE_DIR}/Contents/Resources")
set(SAMPLES "${CMAKE_SOURCE_DIR}/samples")
file(GLOB_RECURSE SAMPLE_PRODUCT_FILES CONFIGURE_DEPENDS "${SAMPLES}/product/*")
# The product's own entries, not ".": the folder it unpacks into already exists.
file(GLOB SAMPLE_PRODUCT_ENTRIES RELATIVE "${SAMPLES}/product" CONFIGURE_DEPENDS "${SAMPLES}/product/*")
list(SORT SAMPLE_PRODUCT_ENTRIES)
set(SAMPLE_SCRIPTS "${SAMPLES}/scripts/install.sh" "${SAMPLES}/scripts/upgrade.sh"
                   "${SAMPLES}/scripts/uninstall.sh")

add_custom_command(
    OUTPUT "${BUNDLE_RESOURCES}/offline.tbz2"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_RESOURCES}"
    COMMAND tar -C "${SAMPLES}/product" --owner=0 --group=0 --numeric-owner --sort=name
            --mtime=2017-04-24 -cjf "${BUNDLE_RESOURCES}/offline.tbz2" ${SAMPLE_PRODUCT_ENTRIES}
    DEPENDS ${SAMPLE_PRODUCT_FILES}
    COMMENT "Packing the sample offline archive"
    VERBATIM)

add_custom_target(bundle ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_DIR}/Contents/MacOS" "${BUNDLE_RESOURCES}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:installer>" "${BUNDLE_DIR}/Contents/MacOS/installer"
    COMMAND ${CMAKE_COMMAND} -E copy "${SAMPLES}/offline.json" ${SAMPLE_SCRIPTS} "${BUNDLE_RESOURCES}"
    DEPENDS installer "${BUNDLE_RESOURCES}/offline.tbz2" "${SAMPLES}/offline.json" ${SAMPLE_SCRIPTS}
    COMMENT "Laying out ${BUNDLE_DIR}"
    VERBATIM)

# The sample repository for the online road, served by samples/serve_repository.sh,
# signed with the demo key in samples/ (for the demo only: its private half is
# public) and checked against the public key the demo installer is built with.
# A build tree lays it out once, so it is signed to stay valid for ten years.
set(SAMPLE_REPOSITORY "${CMAKE_BINARY_DIR}/sample-repository")
set(SAMPLE_REPOSITORY_FOLDER "${SAMPLE_REPOSITORY}/tessaline/repo/rvx")
file(STRINGS "${SAMPLES}/demo-signing-key.pub" DEMO_PUBLIC_KEY LIMIT_COUNT 1)
add_custom_command(
    OUTPUT "${SAMPLE_REPOSITORY_FOLDER}/meta.json" "${SAMPLE_REPOSITORY_FOLDER}/meta.json.sig"
    COMMAND bash "${SAMPLES}/lay_out_repository.sh" "${SAMPLES}" "${CMAKE_SOURCE_DIR}/resources"
            "${SAMPLE_REPOSITORY}" "$<TARGET_FILE:repository_layout>"
    COMMAND repository_signer sign --valid-days 3650 "${SAMPLES}/demo-signing-key.pem" "${SAMPLE_REPOSITORY_FOLDER}"
    COMMAND repository_signer verify "${DEMO_PUBLIC_KEY}" "${SAMPLE_REPOSITORY_FOLDER}"
    DEPENDS "${SAMPLES}/lay_out_repository.sh" ${SAMPLE_PRODUCT_FILES} ${SAMPLE_SCRIPTS}
            "${CMAKE_SOURCE_DIR}/resources/eula.html" "${CMAKE_SOURCE_DIR}/resources/nda.html"
            "${SAMPLES}/demo-signing-key.pem" "${SAMPLES}/demo-signing-key.pub" repository_layout repository_signer
    COMMENT "Laying out and signing the sample repository"
    VERBATIM)
add_custom_target(sample-repository ALL DEPENDS "${SAMPLE_REPOSITORY_FOLDER}/meta.json")
