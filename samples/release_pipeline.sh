#!/usr/bin/env bash
# A release from start to end, in one work folder:
#
#   release_pipeline.sh WORK_FOLDER [PAYLOAD_FOLDER] [CMAKE_ARGUMENT...]
#
#   1. builds the maker's tools (WORK_FOLDER/build, a Release build);
#   2. makes the signing key WORK_FOLDER/maker.pem, unless there is one;
#   3. builds the installer with its public key, once, and lays out the bundle
#      with the payload of PAYLOAD_FOLDER (the sample product's when none is
#      given), then without payload: one release archive each in
#      WORK_FOLDER/release/ (…-offline.tar.gz, …-online.tar.gz), with its
#      .sha256 and that file's detached signature .sha256.sig;
#   4. lays out two builds of the product, the offline bundle's archive, in
#      the repository WORK_FOLDER/repository/tessaline/repo/rvx, signs it and
#      checks it as the installer will.
#
# Further arguments, which begin with "-", go to CMake's configure step
# (-DREPOSITORY_BASE_URL=..., -DINSTALLER_QT_MAJOR=6). Everything it writes stays in the work folder, the
# tools' temporary files too; only a compiler cache that the caller set up
# (CMAKE_CXX_COMPILER_LAUNCHER) is written elsewhere.
set -euo pipefail
shopt -s inherit_errexit

[ $# -ge 1 ] || { echo "usage: $0 WORK_FOLDER [PAYLOAD_FOLDER] [CMAKE_ARGUMENT...]" >&2; exit 2; }
source=$(cd "$(dirname "$0")/.." && pwd)
payload=$source/samples/payload
if [ $# -ge 2 ] && [ "${2#-}" = "$2" ]; then
    [ -d "$2" ] || { echo "$0: the payload folder $2 does not exist" >&2; exit 2; }
    payload=$(cd "$2" && pwd)
    set -- "$1" "${@:3}"
fi
mkdir -p "$1"
work=$(cd "$1" && pwd)
shift

export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT

build=$work/build
key=$work/maker.pem
release=$work/release
repository=$work/repository/tessaline/repo/rvx
started=$SECONDS
step() { printf '== %s (%d s)\n' "$*" $((SECONDS - started)); }

step "The maker's tools"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DOFFLINE_PAYLOAD_DIR="$payload" "$@" >"$work/configure.log"
cmake --build "$build" --target repository_signer repository_layout
signer=$build/tools/signing/repository_signer
layout=$build/tools/layout/repository_layout

step "The signing key"
# new-key never overwrites: a key already there is the maker's and stays.
[ -e "$key" ] || "$signer" new-key "$key" >/dev/null
public_key=$("$signer" public-key "$key")
printf '%s\n' "$public_key" >"$work/maker.pub"
"$signer" public-key --pem "$key" >"$work/maker.pub.pem"

# One program for both bundles: the payload is not compiled in, so the second
# configure only lays the bundle out again. Each archive's sums are signed, so
# that a user can check both with openssl alone (docs/release.md).
rm -rf "$release"
for flavour in offline online; do
    step "The $flavour installer"
    [ "$flavour" = offline ] && folder=$payload || folder=""
    cmake -S "$source" -B "$build" -DOFFLINE_PAYLOAD_DIR="$folder" -DRELEASE_DIR="$release" \
        -DREPOSITORY_PUBLIC_KEY="$public_key" >>"$work/configure.log"
    cmake --build "$build" --target release >>"$work/package.log"
    "$signer" sign-file "$key" "$release/Tessaline-Installer-4.0.4-$flavour.tar.gz.sha256" >/dev/null
done

step "The repository"
rm -rf "$work/repository"
mkdir -p "$repository"
"$layout" agreements "$repository" 4.0.4 "$source/resources/eula.html" "$source/resources/nda.html"
# The archive the offline bundle carries: the folder's own, or the one the build packed.
archive=$payload/offline.tbz2
[ -d "$payload/product" ] && archive=$build/bundle-payload/offline.tbz2
scripts=()
for script in upgrade uninstall; do
    [ -e "$payload/$script.sh" ] && scripts+=("--$script" "$payload/$script.sh")
done
"$layout" add "$repository" --name "Tessaline SE 4.0.4" --version 4.0.4 --archive "$archive" \
    --install "$payload/install.sh" "${scripts[@]}" \
    --weight 10 --details "The recommended build: installs, upgrades and uninstalls." >/dev/null
"$layout" add "$repository" --name "Tessaline SE 4.0.4 (preview)" --version 4.0.4 --archive "$archive" \
    --install "$payload/install.sh" --weight 20 \
    --details "Early access build with only an installation script." >/dev/null
"$signer" sign "$key" "$repository"
"$signer" verify "$public_key" "$repository"

step "Done"
cat <<DONE
The public key, built into both installers: $public_key
The release archives:
$(cd "$release" && ls -1 | sed 's/^/    /')
The signed repository, to be served as …/tessaline/repo/rvx: $repository
DONE
