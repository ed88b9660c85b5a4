#pragma once

#include "component.h"
#include "packagerecord.h"

#include <QByteArray>
#include <QString>

// A build record may carry the key "sha256": an object from file key
// ("binary", "install", "upgrade", "uninstall") to the SHA-256 of that file
// as 64 hex digits, and the key "size": an object from file key to the
// file's size in bytes. Readers that do not know the keys keep them and pass
// them over.

// The digest the record gives for a file key, lower-cased; empty when it has
// none, or when what it has is not 64 hex digits.
QByteArray recordSha256(const PackageRecord &record, const QString &fileKey);

// Whether a component's digest (hex) is the one its record gives. A record
// without a usable digest for the file matches nothing.
[[nodiscard]] bool componentMatchesRecord(const PackageRecord &record, const QString &fileKey,
                                          const QByteArray &sha256Hex);

// Gives the record the digest (hex) of one of its files, keeping the others.
void setRecordSha256(PackageRecord &record, const QString &fileKey, const QByteArray &sha256Hex);

// The size in bytes the record gives for a file key; -1 when it gives none,
// or when what it gives is not a whole number of bytes.
qint64 recordSize(const PackageRecord &record, const QString &fileKey);

// Gives the record the size of one of its files, keeping the others.
void setRecordSize(PackageRecord &record, const QString &fileKey, qint64 size);
