# The online road: reply rule, downloads, agreements, manifest, components, proxies.
add_installer_test(replyrule)
add_installer_test(downloadprogress)
add_installer_test(downloadseries)
add_installer_test(onlineroad)
# The sample repository, signed with the demo key, is served to the wizard too.
add_dependencies(tst_onlineroad sample-repository)
target_compile_definitions(tst_onlineroad PRIVATE
    SAMPLE_REPOSITORY="${CMAKE_BINARY_DIR}/sample-repository/tessaline/repo/rvx"
    DEMO_PUBLIC_KEY_FILE="${CMAKE_SOURCE_DIR}/samples/demo-signing-key.pub")
add_installer_test(proxy)

# Signatures, digests and the maker's signing tool.
add_installer_test(signature)
target_compile_definitions(tst_signature PRIVATE SIGNER_PATH="$<TARGET_FILE:repository_signer>")
add_dependencies(tst_signature repository_signer)
