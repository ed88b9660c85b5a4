#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One installable build as a manifest describes it. QJsonObject keeps every key,
// known or not, in ascending order of the key text, which is also the order in
// which the record is written out again for the installation script.
using PackageRecord = QJsonObject;
using PackageList = QList<PackageRecord>;

// The generic text of a value: a string itself, a number in decimal, a boolean
// "true" or "false"; a missing key, null, an object or an array give empty text.
QString recordText(const PackageRecord &record, const QString &key);

// The hash argument handed to the installation script: the text of "hash", or
// "0" when the key is missing or holds null, an object or an array.
QString recordHashText(const PackageRecord &record);

// The description shown on the version page: "details" when the key is present
// (even with empty text), else "<name> <version>".
QString packageDescription(const PackageRecord &record);

// The record's "weight" as a signed 32-bit number: a JSON number rounded to the
// nearest whole number, or a text of decimal digits; anything else is no weight.
std::optional<int> packageWeight(const PackageRecord &record);

// The entry to preselect: the earliest one with the lowest weight below
// 2147483647, or -1 when no entry has such a weight.
int preselectedPackageIndex(const PackageList &packages);
