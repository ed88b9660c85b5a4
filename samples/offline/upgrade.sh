#!/bin/bash
# Sample upgrade script: keeps the configuration, nothing to do before installing.
echo "Keeping the existing configuration."
