/*
 * Feeds bytes to a libcrypto digest context and keeps any failure in one flag. Once that is set,
 * further data is ignored and the digest comes out empty, until a reset succeeds.
 */
#include "sha256stream.h"

#include <openssl/evp.h>

void Sha256Stream::ContextFree::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream()
    : context(EVP_MD_CTX_new())
{
    reset();
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::reset()
{
    failed = !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1;
}

void Sha256Stream::addData(const char *data, qint64 length)
{
    if (!failed && length > 0)
        failed = EVP_DigestUpdate(context.get(), data, size_t(length)) != 1;
}

QByteArray Sha256Stream::takeHexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = !failed && EVP_DigestFinal_ex(context.get(), digest, &length) == 1 && length == 32;
    // A finalised context must be initialised again before it takes more bytes. The result is held
    // in ok because this call overwrites failed.
    reset();
    // A failure must never look like the digest of some other bytes.
    return ok ? QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex() : QByteArray();
}
