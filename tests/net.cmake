# The online road: reply rule, downloads, agreements, manifest, components, proxies.
add_installer_test(replyrule)
add_installer_test(downloadprogress)
add_installer_test(downloadseries)
add_installer_test(onlineroad)
add_installer_test(proxy)
