// Any bytes as meta.json.sig: only the one canonical base64 text of 64 bytes
// is taken as a signature, and nothing else gets as far as the check.
#include "net/manifestsignature.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray signature = signatureFromText(text);
    if (!signature.isEmpty() && (signature.size() != 64 || signature.toBase64() != text.trimmed()))
        abort();

    // The public key of RFC 8032's first test; the manifest is the text itself.
    static const QString key = QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    const SignatureCheck check = checkManifestSignature(text, text, key);
    if ((check == SignatureCheck::Malformed) != signature.isEmpty() || check == SignatureCheck::BadKey)
        abort();
    return 0;
}
