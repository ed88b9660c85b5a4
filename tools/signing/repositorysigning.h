#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A new Ed25519 private key as PEM (PKCS #8); empty if the library failed.
QByteArray newPrivateKeyPem();

// The public half of a PEM private key as the installer's build setting takes
// it (base64 of its 32 bytes); empty when the PEM holds no Ed25519 key.
QString publicKeyOf(const QByteArray &privateKeyPem);

// The Ed25519 signature (64 bytes) of the bytes; empty on failure.
QByteArray signBytes(const QByteArray &bytes, const QByteArray &privateKeyPem);

// The SHA-256 of a file as 64 hex digits; empty when it cannot be read whole.
QByteArray fileSha256(const QString &path);

struct DigestedManifest
{
    QByteArray manifest; // empty on failure
    QString error;
};

// meta.json with every record's "sha256" set from the files its file keys
// name below the repository folder. Every named file must be there.
DigestedManifest addComponentDigests(const QByteArray &manifest, const QString &repositoryFolder);

// What the installer would refuse in a repository folder, checked with the
// installer's own rules: the signature of meta.json against the public key,
// and every named file against its digest. Empty when nothing is wrong.
QStringList repositoryProblems(const QString &repositoryFolder, const QString &publicKey);
