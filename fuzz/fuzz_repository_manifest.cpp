// Any bytes as meta.json: the reader must not crash, and what it offers must
// obey its own rules.
#include "data/manifest.h"
#include "data/product.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const RepositoryManifest manifest = parseRepositoryManifest(bytes);
    for (const PackageRecord &package : manifest.packages) {
        if (package.value(QStringLiteral("version")).toString() != Product::version()
            || !package.contains(QStringLiteral("binary")) || !package.contains(QStringLiteral("install")))
            abort();
    }
    return 0;
}
