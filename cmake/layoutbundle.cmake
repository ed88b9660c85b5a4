# Lays out one installer bundle afresh, run by the build (cmake -P):
#   BUNDLE        the bundle's folder, "<name>.app"
#   INSTALLER     the built program
#   PAYLOAD_DIR   the offline payload's folder, or empty for none
#   ARCHIVE       the payload's offline.tbz2 (packed by the build, or the folder's own)
# The Resources folder is made anew, so that a payload left from an earlier
# setting never stays beside the new one. The program is 0755, every other
# file 0644: root runs copies of the scripts, never the bundle's files.
# The payload is checked first, as the configure did: its files may have
# changed since, and a refused payload leaves the bundle as it was.
include(${CMAKE_CURRENT_LIST_DIR}/offlinepayload.cmake)
if(PAYLOAD_DIR)
    set(packed "")
    if(NOT ARCHIVE STREQUAL "${PAYLOAD_DIR}/offline.tbz2")
        set(packed "${ARCHIVE}")
    endif()
    require_offline_payload(OFFLINE_PAYLOAD_DIR "${PAYLOAD_DIR}" "${packed}")
endif()
set(resources "${BUNDLE}/Contents/Resources")
file(REMOVE_RECURSE "${resources}")
file(MAKE_DIRECTORY "${BUNDLE}/Contents/MacOS" "${resources}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${INSTALLER}" DESTINATION "${BUNDLE}/Contents/MacOS"
     FILE_PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
if(PAYLOAD_DIR)
    set(files "${PAYLOAD_DIR}/offline.json" "${PAYLOAD_DIR}/install.sh" "${ARCHIVE}")
    foreach(optional upgrade.sh uninstall.sh)
        if(EXISTS "${PAYLOAD_DIR}/${optional}")
            list(APPEND files "${PAYLOAD_DIR}/${optional}")
        endif()
    endforeach()
    file(COPY ${files} DESTINATION "${resources}" FILE_PERMISSIONS ${readable})
endif()
# file(COPY) keeps the program's time: the build's output is newer than its inputs.
get_filename_component(program "${INSTALLER}" NAME)
file(TOUCH "${BUNDLE}/Contents/MacOS/${program}")
