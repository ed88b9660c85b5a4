// The maker's signing tool for the product repository.
//
//   repository_signer new-key PRIVATE_KEY_FILE
//       makes a key pair: writes the private key (PEM, readable by its owner
//       only; an existing file is never replaced) and prints the public key
//   repository_signer public-key PRIVATE_KEY_FILE
//       prints the public key, the text for -DREPOSITORY_PUBLIC_KEY=
//   repository_signer sign [--valid-days DAYS] PRIVATE_KEY_FILE REPOSITORY_FOLDER
//       sets every build's "sha256" and "size" in REPOSITORY_FOLDER/meta.json
//       from the files it names and its "expires" to DAYS days from now
//       (28 unless given), then writes the signature meta.json.sig, and
//       <version>/eula.html.sig and nda.html.sig for the agreements
//   repository_signer verify PUBLIC_KEY REPOSITORY_FOLDER
//       checks the folder as the installer would: the signatures, the expiry,
//       every digest and size
//
// Keep the private key off the repository's server: whoever holds it can
// have code run as root on every machine that installs.
#include "repositorysigning.h"

#include "net/manifestsignature.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

int usage()
{
    err << "usage: repository_signer new-key PRIVATE_KEY_FILE\n"
           "       repository_signer public-key PRIVATE_KEY_FILE\n"
           "       repository_signer sign [--valid-days DAYS] PRIVATE_KEY_FILE REPOSITORY_FOLDER\n"
           "       repository_signer verify PUBLIC_KEY REPOSITORY_FOLDER\n";
    return 2;
}

int fail(const QString &text)
{
    err << "repository_signer: " << text << Qt::endl;
    return 1;
}

[[nodiscard]] bool readWhole(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

[[nodiscard]] bool replaceWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Created here or not at all, and private from the first byte.
[[nodiscard]] bool createPrivateFile(const QString &path, const QByteArray &bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(descriptor) == 0 && written;
}

// Checks the folder as the installer would; says what it would refuse.
[[nodiscard]] bool reportProblems(const QString &folder, const QString &publicKey)
{
    const QStringList problems = repositoryProblems(folder, publicKey);
    for (const QString &problem : problems)
        fail(problem);
    return problems.isEmpty();
}

int newKey(const QString &keyPath)
{
    const QByteArray pem = newPrivateKeyPem();
    if (pem.isEmpty())
        return fail(QStringLiteral("cannot make a key pair"));
    if (!createPrivateFile(keyPath, pem))
        return fail(QStringLiteral("cannot create %1 (an existing key is never replaced)").arg(keyPath));
    out << publicKeyOf(pem) << Qt::endl;
    return 0;
}

struct PrivateKey
{
    QByteArray pem;
    QString publicKey;
};

// The key in a private key file; nothing, once it has said why, when there is none.
std::optional<PrivateKey> readPrivateKeyFile(const QString &keyPath)
{
    PrivateKey key;
    if (!readWhole(keyPath, key.pem)) {
        fail(QStringLiteral("cannot read %1").arg(keyPath));
        return std::nullopt;
    }
    key.publicKey = publicKeyOf(key.pem);
    if (key.publicKey.isEmpty()) {
        fail(QStringLiteral("%1 holds no Ed25519 private key").arg(keyPath));
        return std::nullopt;
    }
    return key;
}

int publicKey(const QString &keyPath)
{
    const std::optional<PrivateKey> key = readPrivateKeyFile(keyPath);
    if (!key)
        return 1;
    out << key->publicKey << Qt::endl;
    return 0;
}

int sign(const QString &keyPath, const QString &folder, int validDays)
{
    const std::optional<PrivateKey> key = readPrivateKeyFile(keyPath);
    if (!key)
        return 1;
    const QString manifestPath = QDir(folder).filePath(QStringLiteral("meta.json"));
    QByteArray manifest;
    if (!readWhole(manifestPath, manifest))
        return fail(QStringLiteral("cannot read %1").arg(manifestPath));

    const DigestedManifest digested
        = addComponentDigests(manifest, folder, QDateTime::currentDateTimeUtc().addDays(validDays));
    if (!digested.error.isEmpty())
        return fail(digested.error);
    const QByteArray signature = signBytes(digested.manifest, key->pem);
    if (signature.isEmpty())
        return fail(QStringLiteral("cannot sign"));
    // The signature covers these exact bytes: neither file may change afterwards.
    if (!replaceWhole(manifestPath, digested.manifest)
        || !replaceWhole(manifestPath + QStringLiteral(".sig"), signatureToText(signature)))
        return fail(QStringLiteral("cannot write meta.json and meta.json.sig in %1").arg(folder));
    for (const QString &agreement : agreementFiles(folder)) {
        QByteArray document;
        if (!readWhole(agreement, document))
            return fail(QStringLiteral("cannot read %1").arg(agreement));
        const QByteArray agreementSignature = signBytes(document, key->pem);
        if (agreementSignature.isEmpty()
            || !replaceWhole(agreement + QStringLiteral(".sig"), signatureToText(agreementSignature)))
            return fail(QStringLiteral("cannot sign %1").arg(agreement));
    }

    if (!reportProblems(folder, key->publicKey))
        return 1;
    out << "signed " << manifestPath << " for the public key " << key->publicKey << Qt::endl;
    return 0;
}

int verify(const QString &key, const QString &folder)
{
    if (!reportProblems(folder, key))
        return 1;
    out << "verified " << folder << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("new-key") && arguments.size() == 2)
        return newKey(arguments.at(1));
    if (command == QLatin1String("public-key") && arguments.size() == 2)
        return publicKey(arguments.at(1));
    if (command == QLatin1String("sign") && arguments.size() == 3)
        return sign(arguments.at(1), arguments.at(2), defaultValidDays);
    if (command == QLatin1String("sign") && arguments.size() == 5 && arguments.at(1) == QLatin1String("--valid-days")) {
        bool number = false;
        const int days = arguments.at(2).toInt(&number);
        if (!number || days < 1)
            return usage();
        return sign(arguments.at(3), arguments.at(4), days);
    }
    if (command == QLatin1String("verify") && arguments.size() == 3)
        return verify(arguments.at(1), arguments.at(2));
    return usage();
}
