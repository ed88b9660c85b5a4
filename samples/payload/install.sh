#!/bin/bash
# Sample installation: install.sh ARCHIVE HASH META_DATA UNINSTALL_SCRIPT
# Unpacks the product into its own folder, keeps an edited configuration,
# writes the installer record file, and ends the log with the installer's marker.
set -u
# Each script stands alone: an online installation downloads them one by one.
# TESSALINE_SAMPLE_ROOT moves both under a folder of the caller's (the tests use
# it); the privileged run starts with a clean environment and uses the real paths.
root=${TESSALINE_SAMPLE_ROOT:-}
product_folder=$root/opt/tessaline-sample
record_file=$root/Library/Preferences/net.corvalis.installer.tessaline.se.json

say() { printf '%s\n' "$*"; }
abort() {
    say "$*"
    say "*** ABORTED ***"
    exit 1
}

[ $# -eq 4 ] || abort "Expected 4 arguments (archive, hash, package meta data, uninstallation script), got $#."
archive=$1 hash=$2 meta=$3 uninstall=$4

say "Checking the archive $archive"
[ -f "$archive" ] && [ -r "$archive" ] || abort "The archive $archive is missing or unreadable."
if [[ $hash =~ ^[0-9a-fA-F]{64}$ ]]; then
    actual=$(sha256sum "$archive" | cut -d' ' -f1)
    [ "${actual,,}" = "${hash,,}" ] || abort "The archive's SHA-256 digest $actual does not match $hash."
    say "SHA-256 digest matches."
else
    say "No SHA-256 digest given ($hash): the archive is not checked."
fi
[ -r "$meta" ] || abort "The package meta data file $meta is missing."
[ "$uninstall" = /dev/null ] || [ -r "$uninstall" ] || abort "The uninstallation script $uninstall is missing."

say "Unpacking into $product_folder"
mkdir -p "$product_folder" || abort "Cannot create $product_folder."
# An upgrade left the configuration in place: existing files are kept.
tar -C "$product_folder" --skip-old-files -xjvf "$archive" || abort "Unpacking $archive failed."
cp "$meta" "$product_folder/package.json" || abort "Cannot keep the package meta data."
if [ "$uninstall" != /dev/null ]; then
    cp "$uninstall" "$product_folder/uninstall.sh" && chmod 0755 "$product_folder/uninstall.sh"
fi

say "Writing the installer record $record_file"
mkdir -p "$(dirname "$record_file")" || abort "Cannot create $(dirname "$record_file")."
printf '{"folder": "%s", "installed": "%s"}\n' "$product_folder" "$(date -u +%FT%TZ)" > "$record_file" \
    || abort "Cannot write $record_file."
say "*** FINISHED ***"
