#!/usr/bin/env python3
"""Lays out the sample product repository that the online installation reads.

    make_repository.py PAYLOAD_DIR RESOURCES_DIR OUT_DIR

OUT_DIR/tessaline/repo/rvx/ receives meta.json, the two agreement documents
under 4.0.4/, and for every build its archive and scripts, with the archive's
SHA-256 digest as the build's hash. Output is byte-identical from run to run.

The build then signs it with the demo key (repository_signer sign), which adds
every build's "sha256" digests to meta.json and writes meta.json.sig.
"""
import hashlib
import io
import json
import os
import shutil
import sys
import tarfile

BUILDS = [
    # folder, name, version, details, weight, scripts, damaged
    ("stable", "Tessaline SE 4.0.4 (stable)", "4.0.4",
     "The recommended build: installs, upgrades and uninstalls.", 10,
     ("install", "upgrade", "uninstall"), False),
    ("preview", "Tessaline SE 4.0.4 (preview)", "4.0.4",
     "Early access build with only an installation script.", 20, ("install",), False),
    ("legacy", "Tessaline SE 4.0.4 (legacy)", "4.0.4", None, None,
     ("install", "uninstall"), False),
    ("damaged", "Tessaline SE 4.0.4 (damaged download)", "4.0.4",
     "Its archive does not match the hash its installation script checks: "
     "shows how a failed installation looks.", 90,
     ("install",), True),
    ("next", "Tessaline SE 4.1.0", "4.1.0",
     "A build of another product version: this installer passes over it.", 1,
     ("install",), False),
]


def packed_product(product_dir, label):
    """The product folder as a deterministic tar.bz2, with a build label file."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for folder, dirs, files in sorted(os.walk(product_dir)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                info = tar.gettarinfo(path, os.path.relpath(path, product_dir))
                info.uid = info.gid = 0
                info.uname = info.gname = "root"
                info.mtime = 1492992000  # the release date
                with open(path, "rb") as data:
                    tar.addfile(info, data)
        text = ("%s\n" % label).encode()
        info = tarfile.TarInfo("share/BUILD")
        info.size, info.mtime, info.mode = len(text), 1492992000, 0o644
        tar.addfile(info, io.BytesIO(text))
    import bz2
    return bz2.compress(raw.getvalue(), 9)


def main():
    payload, resources, out = sys.argv[1:4]
    repo = os.path.join(out, "tessaline", "repo", "rvx")
    shutil.rmtree(repo, ignore_errors=True)
    os.makedirs(os.path.join(repo, "4.0.4"))

    for document in ("eula.html", "nda.html"):
        with open(os.path.join(resources, document), encoding="utf-8") as source:
            text = source.read()
        text = text.replace("<body>", "<body>\n<p><i>Served by the sample repository.</i></p>", 1)
        with open(os.path.join(repo, "4.0.4", document), "w", encoding="utf-8") as target:
            target.write(text)

    entries = []
    for folder, name, version, details, weight, scripts, damaged in BUILDS:
        build_dir = os.path.join(repo, "builds", folder)
        os.makedirs(build_dir)
        archive = packed_product(os.path.join(payload, "product"), name)
        digest = hashlib.sha256(archive).hexdigest()
        # Signed as it is served, so the installer takes it and the script refuses it.
        if damaged:
            archive = archive[:-64]
        with open(os.path.join(build_dir, "tessaline.tbz2"), "wb") as target:
            target.write(archive)
        entry = {"name": name, "version": version, "hash": digest,
                 "binary": "builds/%s/tessaline.tbz2" % folder}
        if details is not None:
            entry["details"] = details
        if weight is not None:
            entry["weight"] = weight
        for script in scripts:
            shutil.copyfile(os.path.join(payload, script + ".sh"),
                            os.path.join(build_dir, script + ".sh"))
            entry[script] = "builds/%s/%s.sh" % (folder, script)
        entries.append(entry)

    with open(os.path.join(repo, "meta.json"), "w", encoding="utf-8") as target:
        json.dump(entries, target, indent=2, sort_keys=True)
        target.write("\n")


if __name__ == "__main__":
    main()
