# The online road: reply rule, downloads, agreements, manifest, components, proxies.
add_installer_test(replyrule)
add_installer_test(downloadprogress)
add_installer_test(downloadseries)
add_installer_test(onlineroad)
add_installer_test(proxy)

# Signatures, digests and the maker's signing tool.
add_installer_test(signature)
target_compile_definitions(tst_signature PRIVATE SIGNER_PATH="$<TARGET_FILE:repository_signer>")
add_dependencies(tst_signature repository_signer)
