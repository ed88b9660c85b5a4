#!/usr/bin/env bash
# Serves the sample repository on loopback: serve_repository.sh FOLDER PORT
# FOLDER holds tessaline/repo/rvx/ (build/sample-repository after a build).
set -euo pipefail
exec python3 -m http.server --bind 127.0.0.1 --directory "$1" "$2"
