/*
 * Finds the earliest expiry among a manifest's records, and writes expiries under the same key and
 * in ISO form.
 */
#include "manifestexpiry.h"

#include <QJsonArray>
#include <QJsonDocument>

static const QString expiryKey = QStringLiteral("expires");

std::optional<QDateTime> manifestExpiry(const QByteArray &manifest)
{
    const QJsonDocument document = QJsonDocument::fromJson(manifest);
    // Bytes that do not parse, or hold no array, become an empty array, so the loop is skipped and
    // nothing is returned.
    const QJsonArray records = document.array();
    std::optional<QDateTime> earliest;
    for (const QJsonValue &record : records) {
        const QDateTime expires = QDateTime::fromString(record.toObject().value(expiryKey).toString(), Qt::ISODate);
        if (!expires.isValid())
            return std::nullopt;
        if (!earliest || expires < *earliest)
            earliest = expires;
    }
    return earliest;
}

QString expiryText(const QDateTime &expires)
{
    // Converting to UTC first makes the text end in Z: 15:05 at +01:00 is written as 14:05:00Z.
    return expires.toUTC().toString(Qt::ISODate);
}

void setRecordExpiry(QJsonObject &record, const QDateTime &expires)
{
    record.insert(expiryKey, expiryText(expires));
}
