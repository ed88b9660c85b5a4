#!/bin/bash
# The tests' payload: install.sh ARCHIVE HASH META_DATA UNINSTALL_SCRIPT
# Installs only into the folder the test made for its proof, in the test's own
# /tmp; without that folder it writes nothing and aborts.
set -u
proof=/tmp/tessaline-payload-proof
if [ ! -d "$proof" ] || [ -L "$proof" ]; then
    echo "test payload: no folder $proof"
    echo "*** ABORTED ***"
    exit 1
fi
echo "test payload: unpacking"
mkdir "$proof/product" && tar -C "$proof/product" -xjf "$1" && cp "$3" "$proof/meta.json" \
    && printf '%s\n' "$#" "$2" "$(basename "$4")" >"$proof/arguments" || { echo "*** ABORTED ***"; exit 1; }
echo "test payload: installed"
echo "*** FINISHED ***"
