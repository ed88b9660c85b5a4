# Tests that run scripts with administrator rights go through the real pkexec,
# each in namespaces of its own with its own /tmp, system bus, polkitd and test
# rule (services/with-polkit.sh): they never touch the machine's /tmp or
# polkit, and an interrupted run leaves nothing behind.
function(add_privileged_test name)
    add_installer_test(${name} bash ${CMAKE_CURRENT_SOURCE_DIR}/services/with-polkit.sh --private-tmp)
endfunction()

# The command list, the script and its quoting, the outcome, where the run
# folder may be made and where the offline payload may be read.
add_installer_test(installationscript)
add_installer_test(installationoutcome)
add_installer_test(runfolder)
add_installer_test(payloadplace)

# The live log: its monitor, view, markup reader and copies. The monitor's
# deepMarkup rows lay a log out in a child process each: most of that suite's
# time, yet well inside the usual limit, also under the sanitizers.
add_installer_test(logmonitor)
add_installer_test(logview)
add_installer_test(logmarkup)
add_installer_test(logcopies)

# A run through its states on the test platform, which needs no root; only a
# /tmp of its own for the log copies.
add_installer_test(runstates bash ${CMAKE_CURRENT_SOURCE_DIR}/services/private-tmp-run.sh)

# Whole installation runs through the wizard and the real pkexec, and the
# attacks of another local user.
add_privileged_test(installrun)
# The longest suite: whole runs one after another, each with its 3 s wait.
set_test_time_limit(installrun 600)
# Among them the tests' own payload, from the bundle the build laid out.
add_dependencies(tst_installrun test-payload-bundle)
target_compile_definitions(tst_installrun PRIVATE TEST_PAYLOAD_DIR="${TEST_PAYLOAD_DIR}"
                                                  TEST_PAYLOAD_BUNDLE="${TEST_PAYLOAD_BUNDLE}")

# The privileged tests' services and the demo's server, attacked by another
# user and interrupted.
add_test(NAME services COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/services/test-services.sh)
# It counts the machine's buses and polkitds before and after an interrupted
# run, so no other privileged test of the same ctest run may start or end its
# own meanwhile.
set_tests_properties(services PROPERTIES RUN_SERIAL TRUE)
set_test_time_limit(services 120)

# Root's program on a file system that clones files: an XFS with reflink,
# loop-mounted in a mount namespace of the test's own (as root).
add_test(NAME installationscript-xfs
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/services/private-tmp-run.sh $<TARGET_FILE:tst_installationscript>
                 sourceSwappedWhileRootCopies)
set_tests_properties(installationscript-xfs PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
set_test_time_limit(installationscript-xfs 300)
