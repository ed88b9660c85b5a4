#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The record keys the installer reads. meta.json is written with these alone,
// so the keys repository_signer adds ("sha256", "size", "expires") go at every
// rewrite: their values would be stale, and the repository is signed again.
inline constexpr const char *layoutRecordKeys[]
    = { "binary", "details", "hash", "install", "name", "uninstall", "upgrade", "version", "weight" };

// Whether a text may stand as one folder or file name in the repository and in
// a download address: letters, digits, '.', '_', '+' and '-', beginning with a
// letter or a digit (so never "..", a hidden name or a second path level).
bool isSafePathSegment(const QString &text);

// The folder below builds/ that holds a build's files: the name in lower-case
// letters and digits joined by '-', then 8 hex digits of its SHA-256, so that
// names differing only in case or punctuation keep apart. The same name gives
// the same folder on every run; whatever the name, it is a safe path segment.
QString buildFolderName(const QString &name);

// A weight as the installer reads it: a whole number in the signed 32-bit range.
std::optional<int> weightFromText(const QString &text);

struct ManifestRecords
{
    QList<QJsonObject> records;
    QString error; // set when the bytes are not a JSON array of objects
};

// The records of meta.json, each cut to the keys the installer reads.
ManifestRecords readManifestRecords(const QByteArray &bytes);

// meta.json as this tool writes it: the records sorted by name (then version,
// then the rest), keys in ascending order, one stable indented form.
QByteArray manifestText(QList<QJsonObject> records);
