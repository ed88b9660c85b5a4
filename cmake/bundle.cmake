# Installer bundles laid out in the build tree:
#   <name>.app/Contents/MacOS/installer
#   <name>.app/Contents/Resources/{offline.json,install.sh,upgrade.sh,uninstall.sh,offline.tbz2}
# The default one, "Tessaline Installer.app", carries the payload that
# OFFLINE_PAYLOAD_DIR names. The blank in the folder's name is deliberate: the
# installer must find its payload wherever it lies.
include(${CMAKE_CURRENT_LIST_DIR}/installerbundle.cmake)

set(SAMPLES "${CMAKE_SOURCE_DIR}/samples")
set(SAMPLE_PAYLOAD "${SAMPLES}/payload")
set(OFFLINE_PAYLOAD_DIR "${SAMPLE_PAYLOAD}" CACHE PATH
    "The offline payload the installer carries: a folder holding offline.json, install.sh, optionally upgrade.sh \
and uninstall.sh, and offline.tbz2 or a folder product/ to pack; empty for an installer that installs online only")

set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/Tessaline Installer.app")
add_installer_bundle(bundle "${OFFLINE_PAYLOAD_DIR}" "${BUNDLE_DIR}")

# The sample repository for the online road, served by samples/serve_repository.sh,
# signed with the demo key in samples/ (for the demo only: its private half is
# public) and checked against the public key the demo installer is built with.
# A build tree lays it out once, so it is signed to stay valid for ten years.
set(SAMPLE_REPOSITORY "${CMAKE_BINARY_DIR}/sample-repository")
set(SAMPLE_REPOSITORY_FOLDER "${SAMPLE_REPOSITORY}/tessaline/repo/rvx")
file(GLOB_RECURSE SAMPLE_PAYLOAD_FILES CONFIGURE_DEPENDS "${SAMPLE_PAYLOAD}/*")
add_custom_command(
    OUTPUT "${SAMPLE_REPOSITORY_FOLDER}/meta.json" "${SAMPLE_REPOSITORY_FOLDER}/meta.json.sig"
    COMMAND bash "${SAMPLES}/lay_out_repository.sh" "${SAMPLE_PAYLOAD}" "${CMAKE_SOURCE_DIR}/resources"
            "${SAMPLE_REPOSITORY}" "$<TARGET_FILE:repository_layout>"
    COMMAND repository_signer sign --valid-days 3650 "${SAMPLES}/demo-signing-key.pem" "${SAMPLE_REPOSITORY_FOLDER}"
    COMMAND repository_signer verify "${DEMO_PUBLIC_KEY}" "${SAMPLE_REPOSITORY_FOLDER}"
    DEPENDS "${SAMPLES}/lay_out_repository.sh" ${SAMPLE_PAYLOAD_FILES}
            "${CMAKE_SOURCE_DIR}/resources/eula.html" "${CMAKE_SOURCE_DIR}/resources/nda.html"
            "${SAMPLES}/demo-signing-key.pem" "${SAMPLES}/demo-signing-key.pub" repository_layout repository_signer
    COMMENT "Laying out and signing the sample repository"
    VERBATIM)
add_custom_target(sample-repository ALL DEPENDS "${SAMPLE_REPOSITORY_FOLDER}/meta.json")
