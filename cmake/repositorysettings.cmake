# The settings that decide whom the installer trusts. One that would let
# someone else's repository have scripts run as root stops the configure:
#   REPOSITORY_BASE_URL     an absolute https: address, or http: only together
#                           with REPOSITORY_PUBLIC_KEY (the manifest is then
#                           signed, and its digests cover every file)
#   REPOSITORY_PUBLIC_KEY   base64 texts of 32-byte Ed25519 keys, ";" between
#   REPOSITORY_UNSIGNED_HTTP  a test's or demo's plain http: without a key, said aloud
# A Release build never trusts the demo key, whose private half is published.
# Included by the project; run as a script it checks given settings alone:
#   cmake -DREPOSITORY_BASE_URL=URL [-DREPOSITORY_PUBLIC_KEY=KEYS] [-DREPOSITORY_UNSIGNED_HTTP=ON]
#         [-DCMAKE_BUILD_TYPE=Release] -P cmake/repositorysettings.cmake
cmake_minimum_required(VERSION 3.19)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../samples/demo-signing-key.pub" DEMO_PUBLIC_KEY LIMIT_COUNT 1)

# Why the settings are unsafe, in `result`; empty when they are not.
function(repository_settings_problem url keys unsignedHttp buildType result)
    foreach(key IN LISTS keys)
        string(LENGTH "${key}" length)
        if(NOT (length EQUAL 44 AND key MATCHES "^[A-Za-z0-9+/]+=$"))
            set(${result} "REPOSITORY_PUBLIC_KEY must be the base64 text of a 32-byte Ed25519 public key \
(44 characters), as printed by repository_signer, or several such texts separated by \";\": \"${key}\" is not one"
                PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(fix "Write it as https://HOST/PATH, or give http: together with REPOSITORY_PUBLIC_KEY")
    string(TOLOWER "${url}" lowered)
    if(url STREQUAL "")
        set(problem "REPOSITORY_BASE_URL is empty, and the online installation reads its repository there. ${fix}.")
    elseif(NOT url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:")
        set(problem "REPOSITORY_BASE_URL is \"${url}\", which is no absolute address: it names no scheme. ${fix}.")
    elseif(NOT lowered MATCHES "^https?:")
        string(REGEX MATCH "^[^:]*:" scheme "${lowered}")
        set(problem "REPOSITORY_BASE_URL is \"${url}\": the installer reads its repository over https:, not \
${scheme}. ${fix}.")
    elseif(NOT lowered MATCHES "^https?://[^/?#@ \t]+(/[^?# \t]*)?$")
        set(problem "REPOSITORY_BASE_URL is \"${url}\", which is no address of a repository folder: it needs a \
host, and may have a path but no user, blank, query or fragment. ${fix}.")
    elseif(lowered MATCHES "^http:" AND keys STREQUAL "" AND NOT unsignedHttp)
        set(problem "REPOSITORY_BASE_URL is \"${url}\", a plain http: address, and REPOSITORY_PUBLIC_KEY is empty: \
anyone on the way could send the installer the scripts it runs as root. Use https:, or set REPOSITORY_PUBLIC_KEY \
to the maker's key and sign the repository; a test on a network of its own may say \
-DREPOSITORY_UNSIGNED_HTTP=ON.")
    elseif(buildType STREQUAL "Release" AND DEMO_PUBLIC_KEY IN_LIST keys)
        set(problem "REPOSITORY_PUBLIC_KEY holds the demo key of samples/demo-signing-key.pub in a Release build: \
its private half is published, so anyone could sign a repository this installer trusts. Build releases with the \
maker's own key (repository_signer new-key).")
    else()
        set(problem "")
    endif()
    set(${result} "${problem}" PARENT_SCOPE)
endfunction()

function(require_safe_repository_settings url keys unsignedHttp buildType)
    repository_settings_problem("${url}" "${keys}" "${unsignedHttp}" "${buildType}" problem)
    if(problem)
        message(FATAL_ERROR "${problem}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    require_safe_repository_settings("${REPOSITORY_BASE_URL}" "${REPOSITORY_PUBLIC_KEY}"
                                     "${REPOSITORY_UNSIGNED_HTTP}" "${CMAKE_BUILD_TYPE}")
    message(STATUS "The repository settings are safe")
endif()
