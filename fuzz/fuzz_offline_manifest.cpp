// Any bytes as offline.json, read from a real file as start-up does, then
// completed with payload files.
#include "data/manifest.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

static QString scratchPath()
{
    static const QString path = QStringLiteral("/tmp/fuzz-offline-%1.json").arg(getpid());
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QFile file(scratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    std::optional<PackageRecord> record = readOfflineManifest(scratchPath());
    if (!record)
        return 0;
    // Only an object document is accepted.
    if (!QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size))).isObject())
        abort();
    completeOfflineRecord(*record, { {}, {}, {}, QStringLiteral("/r/offline.tbz2") });
    if (record->value(QStringLiteral("hash")).toString() != QLatin1String("0"))
        abort();
    return 0;
}
