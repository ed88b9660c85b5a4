#!/usr/bin/env bash
# The release pipeline from start to end, in a /tmp of its own
# (services/private-tmp-run.sh):
#
#   pipeline.sh SOURCE_DIR WORK_FOLDER QT_MAJOR
#
# It must leave /tmp as it found it, and hand over two archives of bundles
# that trust its key, one with the payload and one without, each with its sums
# signed so that openssl alone checks them, and a repository signed with that
# key. It runs with the tests' own payload folder (product/ packed by the
# build, no upgrade.sh).
set -euo pipefail
source=$1 work=$2 major=$3
fail() { echo "pipeline.sh: $*" >&2; exit 1; }
[ "${INSTALLER_PRIVATE_TMP:-}" = 1 ] || fail "run through tests/services/private-tmp-run.sh, as ctest does"

rm -rf "$work"
before=$(ls -A /tmp)
# Its build yields to the suites running beside it, which wait on timers.
CMAKE_BUILD_PARALLEL_LEVEL=2 nice -n 10 bash "$source/samples/release_pipeline.sh" "$work" \
    "$source/tests/data/payload" -DINSTALLER_QT_MAJOR="$major"
[ "$(ls -A /tmp)" = "$before" ] || fail "it left in /tmp: $(ls -A /tmp)"
[ ! -e "$work/tmp" ] || fail "it left its temporary folder"

key=$(cat "$work/maker.pub")
"$work/build/tools/signing/repository_signer" verify "$key" "$work/repository/tessaline/repo/rvx" >/dev/null
grep -q '"Tessaline SE 4.0.4 (preview)"' "$work/repository/tessaline/repo/rvx/meta.json" \
    || fail "the repository lacks the second build"

# The release target run again, with nothing changed, makes the same bytes
# (the build is configured for the online bundle last) and keeps the signature.
online=$work/release/Tessaline-Installer-4.0.4-online.tar.gz
cp "$online" "$work/first-online.tar.gz"
cmake --build "$work/build" --target release >/dev/null
cmp "$work/first-online.tar.gz" "$online" || fail "a second release run made other bytes"
rm "$work/first-online.tar.gz"

app="Tessaline Installer.app"
payload="offline.json install.sh uninstall.sh offline.tbz2"
expected=()
for flavour in offline online; do
    for suffix in "" .sha256 .sha256.sig; do
        expected+=("Tessaline-Installer-4.0.4-$flavour.tar.gz$suffix")
    done
done
released=$(find "$work/release" -mindepth 1 -printf '%f\n' | sort | xargs)
[ "$released" = "$(printf '%s\n' "${expected[@]}" | sort | xargs)" ] || fail "release/ holds $released"
for flavour in offline online; do
    archive=$work/release/Tessaline-Installer-4.0.4-$flavour.tar.gz
    unpacked=$work/unpacked-$flavour
    mkdir "$unpacked"
    tar -C "$unpacked" -xzf "$archive"
    # As a user checks it, with openssl alone: the sums' signature, then the sums.
    openssl pkeyutl -verify -pubin -inkey "$work/maker.pub.pem" -rawin -in "$archive.sha256" \
        -sigfile "$archive.sha256.sig" >/dev/null || fail "$flavour: the signature of the sums does not verify"
    digest=$(openssl dgst -sha256 -r "$archive" | cut -d' ' -f1)
    [ "$digest  $(basename "$archive")" = "$(cat "$archive.sha256")" ] || fail "$flavour: the sums do not match"
    [ "$(ls -A "$unpacked")" = "$app" ] || fail "$flavour: the archive's top is not the bundle"
    resources=$(cd "$unpacked/$app/Contents/Resources" && ls -A | sort | xargs)
    if [ "$flavour" = offline ]; then
        [ "$resources" = "$(printf '%s\n' $payload | sort | xargs)" ] || fail "offline: Resources holds $resources"
    else
        [ -z "$resources" ] || fail "online: Resources holds $resources"
    fi
    # The key is built in: as UTF-8, or as UTF-16 where a Qt 5 literal holds it.
    python3 - "$unpacked/$app/Contents/MacOS/installer" "$key" <<'PY' || fail "$flavour: the installer lacks the key"
import sys
program = open(sys.argv[1], "rb").read()
key = sys.argv[2]
sys.exit(0 if key.encode() in program or key.encode("utf-16-le") in program else 1)
PY
done
cmp "$work/unpacked-offline/$app/Contents/MacOS/installer" "$work/unpacked-online/$app/Contents/MacOS/installer" \
    || fail "the two bundles carry different programs"
rm -rf "$work/unpacked-offline" "$work/unpacked-online"
echo "pipeline.sh: the release pipeline made both archives and the signed repository"
