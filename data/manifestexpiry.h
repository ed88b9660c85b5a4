#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <optional>

// A signed meta.json carries its expiry in every record, as the key
// "expires": a UTC time in ISO 8601 ("2027-01-13T14:05:00Z"). It is inside
// the signed bytes, so no mirror can move it, and readers that do not know
// the key keep it and pass it over.

// The time a manifest expires: the earliest "expires" of its records.
// Nothing when it has no records, or a record gives no readable time: such a
// manifest was not signed to expire, and counts as expired.
std::optional<QDateTime> manifestExpiry(const QByteArray &manifest);

// Gives a record the expiry.
void setRecordExpiry(QJsonObject &record, const QDateTime &expires);

// The text of an expiry as records carry it.
QString expiryText(const QDateTime &expires);
