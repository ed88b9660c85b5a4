#!/usr/bin/env bash
# Lays out the sample product repository that the online installation reads.
#
#   lay_out_repository.sh PAYLOAD_DIR RESOURCES_DIR OUT_DIR REPOSITORY_LAYOUT
#
# OUT_DIR/tessaline/repo/rvx/ receives, through the repository_layout tool
# (REPOSITORY_LAYOUT is its path), the agreements of 4.0.4 and 4.1.0, and five
# builds of the sample product, each packed with a share/BUILD file naming it.
# Archives are packed reproducibly (names sorted, owner 0, the release date), so
# the output is byte-identical from run to run. The build then signs the
# folder with the demo key (repository_signer sign).
set -euo pipefail
shopt -s inherit_errexit

[ $# -eq 4 ] || { echo "usage: $0 PAYLOAD_DIR RESOURCES_DIR OUT_DIR REPOSITORY_LAYOUT" >&2; exit 2; }
payload=$1 resources=$2 out=$3 layout=$4
repo=$out/tessaline/repo/rvx

rm -rf "$repo"
mkdir -p "$repo"
work=$(mktemp -d "$out/.packing.XXXXXX")
trap 'rm -rf "$work"' EXIT

for document in eula.html nda.html; do
    sed '0,/<body>/s||<body>\n<p><i>Served by the sample repository.</i></p>|' \
        "$resources/$document" >"$work/$document"
done
for version in 4.0.4 4.1.0; do
    # 4.1.0 is another product version's: this installer passes over its builds.
    "$layout" agreements --other-version "$repo" "$version" "$work/eula.html" "$work/nda.html"
done

# The sample product with a label naming the build, as tessaline.tbz2 in its own folder.
pack() {
    local label=$1 stage=$work/$2
    mkdir -p "$stage/product"
    cp -R "$payload/product/." "$stage/product/"
    mkdir -p "$stage/product/share"
    printf '%s\n' "$label" >"$stage/product/share/BUILD"
    (cd "$stage/product" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort) >"$stage/entries"
    tar -C "$stage/product" --owner=0 --group=0 --numeric-owner --sort=name --mtime=@1492992000 \
        --mode=u+rwX,go+rX,go-w -cjf "$stage/tessaline.tbz2" -T "$stage/entries"
    echo "$stage/tessaline.tbz2"
}

scripts=$payload
name="Tessaline SE 4.0.4 (stable)"
"$layout" add "$repo" --name "$name" --version 4.0.4 --archive "$(pack "$name" stable)" \
    --install "$scripts/install.sh" --upgrade "$scripts/upgrade.sh" --uninstall "$scripts/uninstall.sh" \
    --weight 10 --details "The recommended build: installs, upgrades and uninstalls."

name="Tessaline SE 4.0.4 (preview)"
"$layout" add "$repo" --name "$name" --version 4.0.4 --archive "$(pack "$name" preview)" \
    --install "$scripts/install.sh" \
    --weight 20 --details "Early access build with only an installation script."

name="Tessaline SE 4.0.4 (legacy)"
"$layout" add "$repo" --name "$name" --version 4.0.4 --archive "$(pack "$name" legacy)" \
    --install "$scripts/install.sh" --uninstall "$scripts/uninstall.sh"

name="Tessaline SE 4.0.4 (damaged download)"
folder=$("$layout" add "$repo" --name "$name" --version 4.0.4 --archive "$(pack "$name" damaged)" \
    --install "$scripts/install.sh" --weight 90 \
    --details "Its archive does not match the hash its installation script checks: shows how a failed installation looks.")
# Cut after its hash was taken, and signed as served: the installer takes it,
# its installation script refuses it.
truncate -s -64 "$repo/$folder/tessaline.tbz2"

name="Tessaline SE 4.1.0"
"$layout" add "$repo" --name "$name" --version 4.1.0 --archive "$(pack "$name" next)" \
    --install "$scripts/install.sh" --weight 1 \
    --details "A build of another product version: this installer passes over it."
