#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// meta.json.sig, beside meta.json in the repository: the Ed25519 signature of
// meta.json's exact bytes, made by the maker away from the server, as the
// base64 text of its 64 bytes (88 characters); blanks and line ends around
// the text are allowed. The maker's public key is the base64 text of its 32
// bytes, built into the installer.

enum class SignatureCheck {
    Valid,
    BadKey, // the public key is not the base64 text of 32 bytes
    Malformed, // the signature text is not the base64 text of 64 bytes
    Mismatch, // not made over these bytes with the private half of this key
};

// Checks meta.json's bytes against the text of meta.json.sig and the public key.
[[nodiscard]] SignatureCheck checkManifestSignature(const QByteArray &manifest, const QByteArray &signatureText,
                                                    const QString &publicKey);

// Whether the signature text was made over the bytes with the private half of
// one of the public keys.
[[nodiscard]] bool signedByAnyKey(const QByteArray &bytes, const QByteArray &signatureText,
                                  const QStringList &publicKeys);

// The 64 signature bytes of a meta.json.sig text; empty when it is anything else.
QByteArray signatureFromText(const QByteArray &text);
// The meta.json.sig text of 64 signature bytes: one line of base64.
QByteArray signatureToText(const QByteArray &signature);
// The 32 bytes of a public key's text; empty when it is anything else.
QByteArray publicKeyFromText(const QString &text);
