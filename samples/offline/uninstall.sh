#!/bin/bash
# Sample uninstallation script: removes the sample installation's folder.
echo "Removing the existing installation."
rm -rf /opt/tessaline-sample
