# Real pkexec for tests that run scripts with administrator rights: the system
# bus, polkitd and a test rule are started before them and stopped after.
add_test(NAME polkit_start COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/services/polkit.sh start)
add_test(NAME polkit_stop COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/services/polkit.sh stop)
set_tests_properties(polkit_start PROPERTIES FIXTURES_SETUP polkit TIMEOUT 60)
set_tests_properties(polkit_stop PROPERTIES FIXTURES_CLEANUP polkit TIMEOUT 60)

# A test that goes through pkexec; serial, since they share polkitd and the rule.
function(add_privileged_test name)
    add_installer_test(${name})
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED polkit)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
endfunction()

# The command list, the script and its quoting, the log monitor and the outcome.
add_installer_test(installationscript)
add_installer_test(logmonitor)

# Whole installation runs through the wizard and the real pkexec.
add_privileged_test(installrun)
