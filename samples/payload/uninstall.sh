#!/bin/bash
# Sample uninstallation: removes the product's folder and the installer record.
set -u
# TESSALINE_SAMPLE_ROOT moves both under a folder of the caller's (the tests use
# it); the privileged run starts with a clean environment and uses the real paths.
root=${TESSALINE_SAMPLE_ROOT:-}
product_folder=$root/opt/tessaline-sample
record_file=$root/Library/Preferences/net.corvalis.installer.tessaline.se.json

echo "Removing $product_folder and $record_file"
rm -rf "$product_folder"
rm -f "$record_file"
