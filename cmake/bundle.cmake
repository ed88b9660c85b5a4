# Installer bundles laid out in the build tree:
#   <name>.app/Contents/MacOS/installer
#   <name>.app/Contents/Resources/{offline.json,install.sh,upgrade.sh,uninstall.sh,offline.tbz2}
# The default one, "Tessaline Installer.app", carries the payload that
# OFFLINE_PAYLOAD_DIR names. The blank in the folder's name is deliberate: the
# installer must find its payload wherever it lies.
include(${CMAKE_CURRENT_LIST_DIR}/offlinepayload.cmake)

set(SAMPLES "${CMAKE_SOURCE_DIR}/samples")
set(SAMPLE_PAYLOAD "${SAMPLES}/payload")
set(OFFLINE_PAYLOAD_DIR "${SAMPLE_PAYLOAD}" CACHE PATH
    "The offline payload the installer carries: a folder holding offline.json, install.sh, optionally upgrade.sh \
and uninstall.sh, and offline.tbz2 or a folder product/ to pack; empty for an installer that installs online only")

# add_installer_bundle(TARGET PAYLOAD_DIR BUNDLE_DIR): the target TARGET, built
# by default, lays out BUNDLE_DIR with the offline payload of PAYLOAD_DIR, or
# with none when it is empty. A folder that is no payload stops the configure.
function(add_installer_bundle target payload bundle)
    set(archive "")
    set(inputs "")
    if(payload)
        get_filename_component(payload "${payload}" ABSOLUTE)
        require_offline_payload(OFFLINE_PAYLOAD_DIR "${payload}")
        file(GLOB inputs CONFIGURE_DEPENDS "${payload}/offline.json" "${payload}/*.sh")
        if(IS_DIRECTORY "${payload}/product")
            # Packed reproducibly: names sorted, root's, one time. The product's
            # own entries, not ".": the folder it unpacks into already exists.
            set(archive "${CMAKE_CURRENT_BINARY_DIR}/${target}-payload/offline.tbz2")
            file(GLOB_RECURSE productFiles CONFIGURE_DEPENDS "${payload}/product/*")
            file(GLOB productEntries RELATIVE "${payload}/product" CONFIGURE_DEPENDS "${payload}/product/*")
            list(SORT productEntries)
            get_filename_component(archiveFolder "${archive}" DIRECTORY)
            add_custom_command(
                OUTPUT "${archive}"
                COMMAND ${CMAKE_COMMAND} -E make_directory "${archiveFolder}"
                COMMAND tar -C "${payload}/product" --owner=0 --group=0 --numeric-owner --sort=name
                        --mtime=2017-04-24 -cjf "${archive}" ${productEntries}
                DEPENDS ${productFiles}
                COMMENT "Packing the offline archive of ${payload}"
                VERBATIM)
        else()
            set(archive "${payload}/offline.tbz2")
        endif()
        list(APPEND inputs "${archive}")
    endif()
    add_custom_command(
        OUTPUT "${bundle}/Contents/MacOS/installer"
        COMMAND ${CMAKE_COMMAND} "-DBUNDLE=${bundle}" "-DINSTALLER=$<TARGET_FILE:installer>"
                "-DPAYLOAD_DIR=${payload}" "-DARCHIVE=${archive}" -P "${CMAKE_SOURCE_DIR}/cmake/layoutbundle.cmake"
        DEPENDS installer ${inputs} "${CMAKE_SOURCE_DIR}/cmake/layoutbundle.cmake"
        COMMENT "Laying out ${bundle}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${bundle}/Contents/MacOS/installer")
endfunction()

set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/Tessaline Installer.app")
add_installer_bundle(bundle "${OFFLINE_PAYLOAD_DIR}" "${BUNDLE_DIR}")

# The sample repository for the online road, served by samples/serve_repository.sh,
# signed with the demo key in samples/ (for the demo only: its private half is
# public) and checked against the public key the demo installer is built with.
# A build tree lays it out once, so it is signed to stay valid for ten years.
set(SAMPLE_REPOSITORY "${CMAKE_BINARY_DIR}/sample-repository")
set(SAMPLE_REPOSITORY_FOLDER "${SAMPLE_REPOSITORY}/tessaline/repo/rvx")
file(STRINGS "${SAMPLES}/demo-signing-key.pub" DEMO_PUBLIC_KEY LIMIT_COUNT 1)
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
