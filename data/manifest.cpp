/*
 * Turns JSON manifests into package records. The offline path reads one object from disk, whose
 * file keys can then be pointed at the payload files found. The repository path takes an array
 * already in memory, keeps the records for this product's version and reports success through a
 * flag set at the very end.
 */
#include "manifest.h"

#include "product.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

std::optional<PackageRecord> readOfflineManifest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void completeOfflineRecord(PackageRecord &record, const PayloadFiles &files)
{
    if (!files.installScript.isEmpty())
        record.insert(QStringLiteral("install"), files.installScript);
    if (!files.upgradeScript.isEmpty())
        record.insert(QStringLiteral("upgrade"), files.upgradeScript);
    if (!files.uninstallScript.isEmpty())
        record.insert(QStringLiteral("uninstall"), files.uninstallScript);
    if (!files.archive.isEmpty()) {
        record.insert(QStringLiteral("binary"), files.archive);
        record.insert(QStringLiteral("hash"), QStringLiteral("0"));
    }
}

RepositoryManifest parseRepositoryManifest(const QByteArray &bytes)
{
    RepositoryManifest manifest;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return manifest;

    const QJsonArray entries = document.array();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return manifest;
        const PackageRecord record = entry.toObject();
        // Only a string equal to the product version matches: no trimming, no numbers.
        const QJsonValue version = record.value(QStringLiteral("version"));
        // Other versions are skipped before their keys are checked, so an incomplete record for
        // another version does not fail the manifest.
        if (!version.isString() || version.toString() != Product::version())
            continue;
        // This return leaves valid false while packages may already hold earlier matches, so test
        // the flag before using the list.
        if (!record.contains(QStringLiteral("binary")) || !record.contains(QStringLiteral("install")))
            return manifest;
        manifest.packages.append(record);
    }
    // Also reached when no entry matched: an empty array gives a valid manifest without packages.
    manifest.valid = true;
    return manifest;
}
