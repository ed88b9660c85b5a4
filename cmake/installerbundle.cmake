# add_installer_bundle(TARGET PAYLOAD_DIR BUNDLE_DIR): the target TARGET, built
# by default, lays out BUNDLE_DIR with the program of the target `installer`
# and the offline payload of PAYLOAD_DIR, or with none when it is empty:
#   <name>.app/Contents/MacOS/installer
#   <name>.app/Contents/Resources/{offline.json,install.sh,upgrade.sh,uninstall.sh,offline.tbz2}
# The payload is checked at configure time, and again by the build before it
# lays anything out, since its files may have changed in between.
include(${CMAKE_CURRENT_LIST_DIR}/offlinepayload.cmake)

function(add_installer_bundle target payload bundle)
    set(archive "")
    set(inputs "")
    if(payload)
        get_filename_component(payload "${payload}" ABSOLUTE)
        require_offline_payload(OFFLINE_PAYLOAD_DIR "${payload}")
        # The folder too: a file replaced by a link, or one added or removed,
        # changes the folder but maybe not the files' times.
        file(GLOB inputs CONFIGURE_DEPENDS "${payload}/offline.json" "${payload}/*.sh")
        list(APPEND inputs "${payload}")
        if(IS_DIRECTORY "${payload}/product")
            # Packed reproducibly: names sorted, root's, one time whatever the
            # time zone. The product's own entries, not ".": the folder it
            # unpacks into already exists.
            set(archive "${CMAKE_CURRENT_BINARY_DIR}/${target}-payload/offline.tbz2")
            file(GLOB_RECURSE productFiles CONFIGURE_DEPENDS "${payload}/product/*")
            file(GLOB productEntries RELATIVE "${payload}/product" CONFIGURE_DEPENDS "${payload}/product/*")
            list(SORT productEntries)
            get_filename_component(archiveFolder "${archive}" DIRECTORY)
            add_custom_command(
                OUTPUT "${archive}"
                COMMAND ${CMAKE_COMMAND} -E make_directory "${archiveFolder}"
                COMMAND tar -C "${payload}/product" --owner=0 --group=0 --numeric-owner --sort=name
                        --mtime=@1492992000 -cjf "${archive}" ${productEntries}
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
                "-DPAYLOAD_DIR=${payload}" "-DARCHIVE=${archive}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/layoutbundle.cmake"
        DEPENDS installer ${inputs} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/layoutbundle.cmake"
                "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/offlinepayload.cmake"
        COMMENT "Checking the payload and laying out ${bundle}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${bundle}/Contents/MacOS/installer")
endfunction()
