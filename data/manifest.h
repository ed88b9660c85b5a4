#pragma once

#include "packagerecord.h"

#include <QByteArray>
#include <optional>

// The offline record from offline.json, or nothing when the file is missing,
// unreadable, empty, not JSON, or not an object at its top level.
std::optional<PackageRecord> readOfflineManifest(const QString &path);

// Paths of the payload files found beside offline.json; empty when missing.
struct PayloadFiles
{
    QString installScript;
    QString upgradeScript;
    QString uninstallScript;
    QString archive;
};

// Points the record's file keys at the payload files found; a found archive
// also sets "hash" to "0". Keys of files not found keep the manifest's values.
void completeOfflineRecord(PackageRecord &record, const PayloadFiles &files);

struct RepositoryManifest
{
    bool valid = false;
    PackageList packages; // the entries offered for this product version, in manifest order
};

// Reads meta.json: a JSON array of records, of which those whose "version" is
// exactly this product's version are offered and must name "binary" and "install".
RepositoryManifest parseRepositoryManifest(const QByteArray &bytes);
