/*
 * Reads and writes two nested objects of a build record, digests and sizes, both looked up by file
 * key. The readers turn a missing or malformed entry into an empty array or -1, and the match
 * check goes through the digest reader. The writers take the nested object out, change one entry
 * and put it back.
 */
#include "componentdigest.h"

#include <QJsonObject>

static const QString digestKey = QStringLiteral("sha256");
static const QString sizeKey = QStringLiteral("size");

// Upper-case digits fail, so the text must be lower-cased first; empty text passes, so the length
// needs its own check.
static bool isHexDigits(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray recordSha256(const PackageRecord &record, const QString &fileKey)
{
    const QJsonValue digest = record.value(digestKey).toObject().value(fileKey);
    const QByteArray text = digest.toString().toLatin1().toLower();
    return text.size() == 64 && isHexDigits(text) ? text : QByteArray();
}

bool componentMatchesRecord(const PackageRecord &record, const QString &fileKey, const QByteArray &sha256Hex)
{
    const QByteArray expected = recordSha256(record, fileKey);
    // Without the emptiness test, an empty sha256Hex would match a record that has no digest.
    return !expected.isEmpty() && expected == sha256Hex.toLower();
}

void setRecordSha256(PackageRecord &record, const QString &fileKey, const QByteArray &sha256Hex)
{
    QJsonObject digests = record.value(digestKey).toObject();
    digests.insert(fileKey, QString::fromLatin1(sha256Hex));
    record.insert(digestKey, digests);
}

qint64 recordSize(const PackageRecord &record, const QString &fileKey)
{
    const QJsonValue size = record.value(sizeKey).toObject().value(fileKey);
    // Whole numbers up to 2^53 are exact in a JSON number.
    const double bytes = size.toDouble(-1);
    // The range is tested before the cast, because converting a double that qint64 cannot hold is
    // undefined. A size of 1.5 casts to 1, differs, and gives -1.
    if (!size.isDouble() || bytes < 0 || bytes > 9007199254740992.0 || bytes != double(qint64(bytes)))
        return -1;
    return qint64(bytes);
}

void setRecordSize(PackageRecord &record, const QString &fileKey, qint64 size)
{
    QJsonObject sizes = record.value(sizeKey).toObject();
    sizes.insert(fileKey, double(size));
    record.insert(sizeKey, sizes);
}
