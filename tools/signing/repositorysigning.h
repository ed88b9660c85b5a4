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

struct DigestedManifest
{
    QByteArray manifest; // empty on failure
    QString error;
};

// meta.json with every record's "sha256" and "size" set from the files its
// file keys name below the repository folder, and its "expires" set to the
// given time. Every named file must be there, inside the repository and
// reached without a link, and there must be a record to carry the expiry.
DigestedManifest addComponentDigests(const QByteArray &manifest, const QString &repositoryFolder,
                                     const QDateTime &expires);

// How long a signed manifest stays valid unless the maker says otherwise: a
// mirror can serve a superseded one no longer than this.
inline constexpr int defaultValidDays = 28;

// The agreement documents below the repository folder that the installer
// fetches, one folder a product version, as paths relative to the folder:
// <version>/eula.html and nda.html.
QStringList agreementFiles(const QString &repositoryFolder);

// Signs the repository folder all at once or not at all: digests, sizes and
// the expiry into meta.json, then the signature files of meta.json and of
// every agreement (FILE.sig with the first key; FILE.sig2 with the second,
// or removed when there is none). A link on the way to any of them is
// refused before anything is written. The cause of a refusal or failure,
// empty when signed; on failure the folder is as it was.
[[nodiscard]] QString signRepository(const QString &repositoryFolder, const QByteArray &privateKeyPem,
                                     const QByteArray &secondPrivateKeyPem, const QDateTime &expires);

// What an installer built with these public keys would refuse in a
// repository folder, checked with the installer's own rules: the signatures
// of meta.json (meta.json.sig, then meta.json.sig2 when none of the keys made
// the first), its expiry, every named file against its digest and size, and
// the signatures of every agreement document; and every link on the way to
// them. Empty when nothing is wrong.
QStringList repositoryProblems(const QString &repositoryFolder, const QStringList &publicKeys);
