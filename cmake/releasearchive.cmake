# Packs an installer bundle into its release archive, run by the `release`
# target (cmake -P):
#   BUNDLE       the bundle's folder, "<name>.app", which becomes the archive's top
#   OUTPUT_DIR   where NAME.tar.gz and NAME.tar.gz.sha256 are written
#   NAME         the archive's name without ".tar.gz"
#   SOURCE_DIR   the checkout, whose last commit gives the archive's time
# The same bundle gives the same bytes: names sorted, owner and group 0, one
# time for every entry (SOURCE_DATE_EPOCH, else the last commit's time),
# modes 0755 and 0644 whatever the umask, gzip without name or time. Both
# files are written under temporary names and renamed into place, so a
# failure leaves the folder as it was; nothing else is left in it.
cmake_minimum_required(VERSION 3.19)

set(time "$ENV{SOURCE_DATE_EPOCH}")
if(time STREQUAL "")
    execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE noCommit)
    if(noCommit OR NOT time MATCHES "^[0-9]+$")
        set(time 1492992000) # a source tree without its history: the release's own day
    endif()
endif()
if(NOT time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${time}\": it must be a number of seconds since 1970")
endif()

get_filename_component(parent "${BUNDLE}" DIRECTORY)
get_filename_component(top "${BUNDLE}" NAME)
set(archive "${OUTPUT_DIR}/${NAME}.tar.gz")
set(sums "${archive}.sha256")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
execute_process(
    COMMAND tar -C "${parent}" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner "--mtime=@${time}"
            --mode=u=rwX,go=rX -cf - "${top}"
    COMMAND gzip -n -9
    OUTPUT_FILE "${archive}.part"
    RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
    file(REMOVE "${archive}.part")
    message(FATAL_ERROR "Packing ${BUNDLE} into ${archive} failed (tar and gzip ended with ${results})")
endif()
file(SHA256 "${archive}.part" digest)
# The format of sha256sum, so that `sha256sum -c` checks it.
file(WRITE "${sums}.part" "${digest}  ${NAME}.tar.gz\n")
file(RENAME "${archive}.part" "${archive}")
# A signature of other sums would no longer match: it goes with them.
if(EXISTS "${sums}")
    file(READ "${sums}" previous)
    if(NOT previous STREQUAL "${digest}  ${NAME}.tar.gz\n")
        file(REMOVE "${sums}.sig")
    endif()
endif()
file(RENAME "${sums}.part" "${sums}")
message(STATUS "${archive}: ${digest}")
