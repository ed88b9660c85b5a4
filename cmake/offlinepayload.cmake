# What a folder must hold to be an installer's offline payload:
#   offline.json, install.sh          always
#   upgrade.sh, uninstall.sh          when the product has them
#   offline.tbz2 or product/          the archive as it is, or a folder the build packs
# Every file is checked as the installer will read it, so that a broken
# payload stops the build instead of an installation: offline.json a JSON
# object with a "name" and a "version", the archive a bzip2 tar with at least
# one entry, the scripts non-empty regular files. A link is refused, never
# followed: the bundle must carry the file itself, and a link would be copied
# as a link into the release archive.
#
# Included by installerbundle.cmake (the configure) and layoutbundle.cmake
# (the build, which may see files changed since). Run as a script it checks
# one folder, so that a release engineer can check a payload before building:
#   cmake -DOFFLINE_PAYLOAD_DIR=FOLDER -P cmake/offlinepayload.cmake
# ARCHIVE, when given, is the archive the build packed from product/.
cmake_minimum_required(VERSION 3.19)

# The keys of offline.json that the version page shows, and their JSON types.
set(OFFLINE_MANIFEST_REQUIRED_KEYS name version)
set(OFFLINE_MANIFEST_KEY_TYPES name STRING version STRING details STRING weight NUMBER)
# The keys the installer fills from the payload's own files at start-up: one
# written in offline.json would stand for a script the bundle does not carry.
set(OFFLINE_MANIFEST_FILE_KEYS binary install upgrade uninstall hash)

# Why `path` cannot be one of the payload's files, in `result`; empty when it can.
function(_payload_file_problem path result)
    get_filename_component(name "${path}" NAME)
    set(problem "")
    if(IS_SYMLINK "${path}")
        set(problem "${name} is a link: put the file itself in the folder")
    elseif(NOT EXISTS "${path}")
        set(problem "it has no ${name}")
    else()
        execute_process(COMMAND test -f "${path}" RESULT_VARIABLE notRegular)
        if(notRegular)
            set(problem "${name} is not a regular file")
        else()
            file(SIZE "${path}" size)
            if(size EQUAL 0)
                set(problem "${name} is empty")
            endif()
        endif()
    endif()
    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# Why offline.json is no offline manifest, in `result`. The toolkit's reader is
# strict (no comments, nothing after the object), CMake's is not: Python's
# reader, told to refuse NaN and Infinity, decides what is JSON.
function(_offline_manifest_problem path result)
    find_program(PAYLOAD_CHECK_PYTHON NAMES python3)
    if(NOT PAYLOAD_CHECK_PYTHON)
        message(FATAL_ERROR "python3 is needed to check the offline payload's offline.json")
    endif()
    execute_process(
        COMMAND "${PAYLOAD_CHECK_PYTHON}" -c "\
import json, sys
def refuse(word): raise ValueError(word + ' is not JSON')
try:
    json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'), parse_constant=refuse)
except (ValueError, UnicodeDecodeError) as error:
    sys.exit(str(error))" "${path}"
        RESULT_VARIABLE failed ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
    if(failed)
        set(${result} "offline.json is not valid JSON (${why})" PARENT_SCOPE)
        return()
    endif()
    file(READ "${path}" json)
    string(JSON type TYPE "${json}")
    if(NOT type STREQUAL "OBJECT")
        string(TOLOWER "${type}" type)
        set(${result} "offline.json holds a JSON ${type}, not the object of one build's record" PARENT_SCOPE)
        return()
    endif()
    foreach(key IN LISTS OFFLINE_MANIFEST_REQUIRED_KEYS)
        string(JSON value ERROR_VARIABLE missing GET "${json}" "${key}")
        if(missing OR value STREQUAL "")
            set(${result} "offline.json has no \"${key}\", which the installer shows on its version page"
                PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(types ${OFFLINE_MANIFEST_KEY_TYPES})
    while(types)
        list(POP_FRONT types key wanted)
        string(JSON type ERROR_VARIABLE missing TYPE "${json}" "${key}")
        if(NOT missing AND NOT type STREQUAL wanted)
            string(TOLOWER "${wanted}" wanted)
            set(${result} "offline.json's \"${key}\" is not a ${wanted}" PARENT_SCOPE)
            return()
        endif()
    endwhile()
    foreach(key IN LISTS OFFLINE_MANIFEST_FILE_KEYS)
        string(JSON type ERROR_VARIABLE missing TYPE "${json}" "${key}")
        if(NOT missing)
            set(${result} "offline.json holds \"${key}\", which the installer sets from the payload's own files: \
remove it" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} "" PARENT_SCOPE)
endfunction()

# Why the archive is no bzip2 tar with entries, in `result`.
function(_payload_archive_problem path result)
    get_filename_component(name "${path}" NAME)
    file(READ "${path}" magic LIMIT 3 HEX)
    if(NOT magic STREQUAL "425a68") # "BZh"
        set(${result} "${name} is not bzip2-compressed" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND tar -tjf "${path}" RESULT_VARIABLE failed OUTPUT_VARIABLE entries
                    ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" " " why "${why}")
    if(failed)
        set(${result} "${name} does not list as a tar archive (${why})" PARENT_SCOPE)
    elseif(entries STREQUAL "")
        set(${result} "${name} holds no entry" PARENT_SCOPE)
    else()
        set(${result} "" PARENT_SCOPE)
    endif()
endfunction()

# Why the folder cannot be a payload, in `result`; empty when it can. `archive`
# is the archive the build packed from product/, or empty.
function(offline_payload_problem folder archive result)
    set(problem "")
    if(NOT IS_DIRECTORY "${folder}")
        set(${result} "there is no such folder" PARENT_SCOPE)
        return()
    endif()
    set(hasArchive FALSE)
    if(IS_SYMLINK "${folder}/offline.tbz2" OR (EXISTS "${folder}/offline.tbz2"
                                               AND NOT IS_DIRECTORY "${folder}/offline.tbz2"))
        set(hasArchive TRUE)
    endif()
    set(files offline.json install.sh)
    foreach(optional upgrade.sh uninstall.sh)
        if(EXISTS "${folder}/${optional}" OR IS_SYMLINK "${folder}/${optional}")
            list(APPEND files ${optional})
        endif()
    endforeach()
    if(hasArchive)
        list(APPEND files offline.tbz2)
    endif()
    foreach(name IN LISTS files)
        _payload_file_problem("${folder}/${name}" problem)
        if(problem)
            break()
        endif()
    endforeach()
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
    if(NOT problem)
        _offline_manifest_problem("${folder}/offline.json" problem)
    endif()
    if(NOT problem AND hasArchive)
        _payload_archive_problem("${folder}/offline.tbz2" problem)
    elseif(NOT problem AND archive)
        _payload_archive_problem("${archive}" problem)
        if(problem)
            set(problem "the archive packed from product/ is no use: ${problem}")
        endif()
    endif()
    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

# Stops with a message naming the setting when the folder cannot be a payload;
# a third argument is the archive the build packed from its product/.
function(require_offline_payload setting folder)
    set(packed "")
    if(ARGC GREATER 2)
        set(packed "${ARGV2}")
    endif()
    offline_payload_problem("${folder}" "${packed}" problem)
    if(problem)
        message(FATAL_ERROR
            "${setting} is \"${folder}\", but ${problem}. An offline payload folder holds offline.json (a JSON "
            "object with \"name\" and \"version\"), install.sh, optionally upgrade.sh and uninstall.sh, and either "
            "the archive offline.tbz2 (a bzip2 tar) or a folder product/ that the build packs. Leave the setting "
            "empty (-D${setting}=) for an installer without offline payload, which installs online only.")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT OFFLINE_PAYLOAD_DIR)
        message(FATAL_ERROR "usage: cmake -DOFFLINE_PAYLOAD_DIR=FOLDER -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    require_offline_payload(OFFLINE_PAYLOAD_DIR "${OFFLINE_PAYLOAD_DIR}" "${ARCHIVE}")
    message(STATUS "${OFFLINE_PAYLOAD_DIR} is an offline payload")
endif()
