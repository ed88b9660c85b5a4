/*
 * Verifies an Ed25519 signature over a block of bytes, with key and signature both given as base64
 * text. Both texts go through one strict decoder, whose empty result means the text is unusable.
 * The key is decoded first, so a bad key is reported even when the signature text is bad too. The
 * list variant repeats the whole check for one key after another.
 */
#include "manifestsignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int signatureSize = 64;
constexpr int publicKeySize = 32;

// Only the one canonical base64 form of the expected size: anything that
// decodes leniently (stray characters, missing padding) is refused.
QByteArray strictBase64(const QByteArray &text, int size)
{
    const QByteArray trimmed = text.trimmed();
    const QByteArray bytes = QByteArray::fromBase64(trimmed);
    // Encoding the bytes again exposes what fromBase64 let pass: 32 bytes make 44 characters
    // ending in "=", so the same text without it decodes to the right size but fails the
    // comparison.
    if (bytes.size() != size || bytes.toBase64() != trimmed)
        return QByteArray();
    return bytes;
}

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

QByteArray signatureFromText(const QByteArray &text)
{
    return strictBase64(text, signatureSize);
}

QByteArray signatureToText(const QByteArray &signature)
{
    // signatureFromText trims the line end again, so 64 bytes written here read back unchanged.
    return signature.toBase64() + '\n';
}

QByteArray publicKeyFromText(const QString &text)
{
    return strictBase64(text.toLatin1(), publicKeySize);
}

SignatureCheck checkManifestSignature(const QByteArray &manifest, const QByteArray &signatureText,
                                      const QString &publicKey)
{
    const QByteArray keyBytes = publicKeyFromText(publicKey);
    if (keyBytes.isEmpty())
        return SignatureCheck::BadKey;
    const QByteArray signature = signatureFromText(signatureText);
    if (signature.isEmpty())
        return SignatureCheck::Malformed;

    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(keyBytes.constData()),
        size_t(keyBytes.size())));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named.
    const bool valid = key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(manifest.constData()),
                            size_t(manifest.size()))
            == 1;
    // The error queue is shared with the toolkit's TLS code on this thread.
    ERR_clear_error();
    // Without a key, valid is already false; this tells a key that libcrypto would not load from a
    // signature that does not fit. A context that could not be allocated ends as Mismatch.
    if (!key)
        return SignatureCheck::BadKey;
    return valid ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

bool signedByAnyKey(const QByteArray &bytes, const QByteArray &signatureText, const QStringList &publicKeys)
{
    // Stops at the first key that fits. An unreadable key is passed over like a wrong one, and an
    // empty list gives false.
    return std::any_of(publicKeys.cbegin(), publicKeys.cend(), [&](const QString &key) {
        return checkManifestSignature(bytes, signatureText, key) == SignatureCheck::Valid;
    });
}
