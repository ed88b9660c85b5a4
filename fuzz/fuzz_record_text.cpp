// Any JSON object as a package record: the text conversions must agree with
// each other whatever the values' types.
#include "data/componentdigest.h"
#include "data/packagerecord.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!document.isObject())
        return 0;
    const PackageRecord record = document.object();

    const QJsonValue hash = record.value(QStringLiteral("hash"));
    const bool scalar = hash.isString() || hash.isDouble() || hash.isBool();
    if (recordHashText(record) != (scalar ? recordText(record, QStringLiteral("hash")) : QStringLiteral("0")))
        abort();

    const QString description = packageDescription(record);
    if (!record.contains(QStringLiteral("details")) && !description.contains(QLatin1Char(' ')))
        abort();

    // A digest is 64 lower-case hex digits or none at all.
    for (const char *key : componentFileKeys) {
        const QByteArray digest = recordSha256(record, QLatin1String(key));
        if (!digest.isEmpty() && (digest.size() != 64 || QByteArray::fromHex(digest).toHex() != digest))
            abort();
    }

    if (const std::optional<int> weight = packageWeight(record)) {
        const PackageList single { record };
        const int expected = *weight < std::numeric_limits<int>::max() ? 0 : -1;
        if (preselectedPackageIndex(single) != expected)
            abort();
    }
    return 0;
}
