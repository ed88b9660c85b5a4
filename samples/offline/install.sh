#!/bin/bash
# Sample installation script: install.sh ARCHIVE HASH META_DATA UNINSTALL_SCRIPT
# Unpacks the archive into one folder of its own and ends the log with the
# marker the installer watches for.
archive=$1
target=/opt/tessaline-sample
echo "Installing from $archive"
if [ ! -f "$archive" ]; then
    echo "The archive $archive is missing."
    echo "*** ABORTED ***"
    exit 1
fi
mkdir -p "$target" && tar -C "$target" -xjvf "$archive" || { echo "*** ABORTED ***"; exit 1; }
echo "*** FINISHED ***"
