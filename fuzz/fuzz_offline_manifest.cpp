// Any bytes as offline.json, read from a real file as start-up does, then
// completed with payload files.
#include "data/manifest.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// In a folder of the run's own, gone when it ends.
static QString scratchPath()
{
    static const QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("offline.json"));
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
