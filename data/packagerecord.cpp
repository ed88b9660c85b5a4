/*
 * Reads loosely typed values from a package's JSON object and picks the package to offer first.
 * Text lookups share one conversion, so a number or boolean reads the same in a description as in
 * the hash argument. Weights are parsed separately and more strictly, and the preselection
 * compares only those that parse.
 */
#include "packagerecord.h"

#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <limits>

static QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QVariant's conversion gives the shortest decimal form: 5, 4.04, 1e+20.
        return QVariant(value.toDouble()).toString();
    default:
        return QString();
    }
}

QString recordText(const PackageRecord &record, const QString &key)
{
    return valueText(record.value(key));
}

QString recordHashText(const PackageRecord &record)
{
    const QJsonValue hash = record.value(QStringLiteral("hash"));
    // Testing the type, not the converted text, keeps an empty string hash empty instead of
    // turning it into "0".
    switch (hash.type()) {
    case QJsonValue::String:
    case QJsonValue::Bool:
    case QJsonValue::Double:
        return valueText(hash);
    default:
        return QStringLiteral("0");
    }
}

QString packageDescription(const PackageRecord &record)
{
    if (record.contains(QStringLiteral("details")))
        return recordText(record, QStringLiteral("details"));
    // Both markers are filled in one pass, so a "%2" inside the name stays as text.
    return QStringLiteral("%1 %2").arg(recordText(record, QStringLiteral("name")),
                                       recordText(record, QStringLiteral("version")));
}

std::optional<int> packageWeight(const PackageRecord &record)
{
    const QJsonValue weight = record.value(QStringLiteral("weight"));
    if (weight.isDouble()) {
        // Halves round away from zero: 2.5 gives 3, -2.5 gives -3. The range is tested before the
        // cast, because converting an out-of-range double to int is undefined.
        const double value = std::round(weight.toDouble());
        if (!std::isfinite(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(value);
    }
    if (weight.isString()) {
        const QString text = weight.toString();
        const int firstDigit = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
        if (text.size() == firstDigit)
            return std::nullopt;
        for (int i = firstDigit; i < text.size(); ++i) {
            // isDigit() also accepts digits of other scripts, which the second test shuts out.
            // Spaces fail here too, though toInt() would tolerate them around the number.
            if (!text.at(i).isDigit() || text.at(i).unicode() > '9')
                return std::nullopt;
        }
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        // Digits alone can still overflow: "2147483648" passes the loop and fails here.
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    return std::nullopt;
}

int preselectedPackageIndex(const PackageList &packages)
{
    int preselected = -1;
    int lowest = std::numeric_limits<int>::max();
    for (int i = 0; i < packages.size(); ++i) {
        const std::optional<int> weight = packageWeight(packages.at(i));
        // The strict comparison keeps the earlier of equals: weights 5, 3, 3 select index 1.
        if (weight && *weight < lowest) {
            lowest = *weight;
            preselected = i;
        }
    }
    return preselected;
}
