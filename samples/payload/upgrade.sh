#!/bin/bash
# Sample upgrade, run before install.sh when the configuration is to be kept:
# removes the old product but leaves its configuration for install.sh to keep.
set -u
# TESSALINE_SAMPLE_ROOT moves both under a folder of the caller's (the tests use
# it); the privileged run starts with a clean environment and uses the real paths.
root=${TESSALINE_SAMPLE_ROOT:-}
product_folder=$root/opt/tessaline-sample
record_file=$root/Library/Preferences/net.corvalis.installer.tessaline.se.json

echo "Upgrading: keeping the configuration in $product_folder/etc"
[ -d "$product_folder" ] || exit 0
find "$product_folder" -mindepth 1 -maxdepth 1 ! -name etc -exec rm -rf {} +
