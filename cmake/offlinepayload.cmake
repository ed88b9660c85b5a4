# What a folder must hold to be an installer's offline payload:
#   offline.json, install.sh          always
#   upgrade.sh, uninstall.sh          when the product has them
#   offline.tbz2 or product/          the archive as it is, or a folder the build packs
# Included by bundle.cmake. Run as a script it checks one folder, so that a
# release engineer can check a payload before building:
#   cmake -DOFFLINE_PAYLOAD_DIR=FOLDER -P cmake/offlinepayload.cmake

# Why the folder cannot be a payload, in `result`; empty when it can.
function(offline_payload_problem folder result)
    set(problem "")
    if(NOT IS_DIRECTORY "${folder}")
        set(problem "there is no such folder")
    else()
        foreach(name offline.json install.sh)
            if(NOT EXISTS "${folder}/${name}" OR IS_DIRECTORY "${folder}/${name}")
                set(problem "it has no ${name}")
                break()
            endif()
        endforeach()
        set(hasArchive FALSE)
        if(EXISTS "${folder}/offline.tbz2" AND NOT IS_DIRECTORY "${folder}/offline.tbz2")
            set(hasArchive TRUE)
        endif()
        if(problem)
        elseif(hasArchive AND IS_DIRECTORY "${folder}/product")
            set(problem "it has both offline.tbz2 and product/, and only one of them may be the archive")
        elseif(NOT hasArchive AND NOT IS_DIRECTORY "${folder}/product")
            set(problem "it has neither the archive offline.tbz2 nor a folder product/ to pack")
        elseif(NOT hasArchive)
            file(GLOB productEntries "${folder}/product/*")
            if(NOT productEntries)
                set(problem "its folder product/ is empty")
            endif()
        endif()
    endif()
    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# Stops with a message naming the setting when the folder cannot be a payload.
function(require_offline_payload setting folder)
    offline_payload_problem("${folder}" problem)
    if(problem)
        message(FATAL_ERROR
            "${setting} is \"${folder}\", but ${problem}. An offline payload folder holds offline.json, install.sh, "
            "optionally upgrade.sh and uninstall.sh, and either the archive offline.tbz2 or a folder product/ "
            "that the build packs. Leave the setting empty (-D${setting}=) for an installer without offline "
            "payload, which installs online only.")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT OFFLINE_PAYLOAD_DIR)
        message(FATAL_ERROR "usage: cmake -DOFFLINE_PAYLOAD_DIR=FOLDER -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    require_offline_payload(OFFLINE_PAYLOAD_DIR "${OFFLINE_PAYLOAD_DIR}")
    message(STATUS "${OFFLINE_PAYLOAD_DIR} is an offline payload")
endif()
