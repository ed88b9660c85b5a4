#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A new Ed25519 private key as PEM (PKCS #8); empty if the library failed.
QByteArray newPrivateKeyPem();

// The public half of a PEM private key as the installer's build setting takes
// it (base64 of its 32 bytes); empty when the PEM holds no Ed25519 key.
QString publicKeyOf(const QByteArray &privateKeyPem);

// The public half as a PEM public key (SubjectPublicKeyInfo), the form that
// `openssl pkeyutl -verify -pubin -inkey` reads; empty when there is none.
QByteArray publicKeyPemOf(const QByteArray &privateKeyPem);

// The Ed25519 signature (64 bytes) of the bytes; empty on failure.
QByteArray signBytes(const QByteArray &bytes, const QByteArray &privateKeyPem);

// The SHA-256 of a file as 64 hex digits; empty when it cannot be read whole.
QByteArray fileSha256(const QString &path);

struct DigestedManifest
{
    QByteArray manifest; // empty on failure
    QString error;
};

// meta.json with every record's "sha256" and "size" set from the files its
// file keys name below the repository folder, and its "expires" set to the
// given time. Every named file must be there, and there must be a record to
// carry the expiry.
DigestedManifest addComponentDigests(const QByteArray &manifest, const QString &repositoryFolder,
                                     const QDateTime &expires);

// How long a signed manifest stays valid unless the maker says otherwise: a
// mirror can serve a superseded one no longer than this.
inline constexpr int defaultValidDays = 28;

// The agreement documents below the repository folder that the installer
// fetches, one folder a product version: <version>/eula.html and nda.html.
QStringList agreementFiles(const QString &repositoryFolder);

// The files of a repository folder that carry signatures beside them:
// meta.json and the agreement documents.
QStringList signedFiles(const QString &repositoryFolder);

// What an installer built with these public keys would refuse in a
// repository folder, checked with the installer's own rules: the signatures
// of meta.json (meta.json.sig, then meta.json.sig2 when none of the keys made
// the first), its expiry, every named file against its digest and size, and
// the signatures of every agreement document. Empty when nothing is wrong.
QStringList repositoryProblems(const QString &repositoryFolder, const QStringList &publicKeys);
