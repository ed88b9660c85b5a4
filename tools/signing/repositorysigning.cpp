#include "repositorysigning.h"

#include "data/componentdigest.h"
#include "data/manifestexpiry.h"
#include "net/manifestsignature.h"
#include "net/sha256stream.h"
#include "net/signaturefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct KeyContextFree
{
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key readPrivateKey(const QByteArray &pem)
{
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

QJsonArray manifestRecords(const QByteArray &manifest, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifest, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        error = QStringLiteral("meta.json is not a JSON array");
        return QJsonArray();
    }
    const QJsonArray records = document.array();
    for (const QJsonValue &record : records) {
        if (!record.isObject()) {
            error = QStringLiteral("meta.json holds an element that is not an object");
            return QJsonArray();
        }
    }
    return records;
}

// The files a record names, by file key; keys without text name none.
QList<QPair<QString, QString>> namedFiles(const QJsonObject &record, const QString &folder)
{
    QList<QPair<QString, QString>> files;
    for (const char *key : componentFileKeys) {
        const QString path = record.value(QLatin1String(key)).toString();
        if (!path.isEmpty())
            files.append({ QLatin1String(key), QDir(folder).filePath(path) });
    }
    return files;
}

// Why an installer with these keys would refuse the signatures beside a
// signed file, read as it reads them: the first file, then the second when
// none of its keys made the first. Empty when it would take the file.
QStringList signatureProblems(const QString &path, const QString &shownName, const QByteArray &bytes,
                              const QStringList &publicKeys)
{
    const QString keys
        = publicKeys.size() == 1 ? QStringLiteral("this public key") : QStringLiteral("these public keys");
    QStringList problems;
    for (const SignatureFile file : { SignatureFile::First, SignatureFile::Second }) {
        QFile signature(signatureFileName(path, file));
        const bool there = signature.open(QIODevice::ReadOnly);
        const QByteArray text = there ? signature.readAll() : QByteArray();
        const QString name = signatureFileName(shownName, file);
        // Missing or refused: what the installer makes of a 404.
        switch (
            signatureStep(file, there ? DownloadSeries::Succeeded : DownloadSeries::Refused, bytes, text, publicKeys)) {
        case SignatureStep::Verified:
            return {};
        case SignatureStep::FetchSecond:
        case SignatureStep::Unsigned:
        case SignatureStep::Unreachable:
            break;
        }
        if (!there) {
            // Only a repository being moved to a new key has the second file.
            if (file == SignatureFile::First)
                problems.append(QStringLiteral("cannot read %1").arg(signature.fileName()));
        } else if (signatureFromText(text).isEmpty()) {
            problems.append(QStringLiteral("%1 is not the base64 text of a 64-byte signature").arg(name));
        } else {
            problems.append(QStringLiteral("%1 does not fit %2 and %3").arg(name, shownName, keys));
        }
    }
    return problems;
}

} // namespace

QByteArray newPrivateKeyPem()
{
    const std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY *made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
        ERR_clear_error();
        return QByteArray();
    }
    const Key key(made);
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        ERR_clear_error();
        return QByteArray();
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

QString publicKeyOf(const QByteArray &privateKeyPem)
{
    const Key key = readPrivateKey(privateKeyPem);
    unsigned char bytes[32];
    size_t length = sizeof bytes;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), bytes, &length) != 1 || length != sizeof bytes) {
        ERR_clear_error();
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), int(length)).toBase64());
}

QByteArray publicKeyPemOf(const QByteArray &privateKeyPem)
{
    const Key key = readPrivateKey(privateKeyPem);
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) {
        ERR_clear_error();
        return QByteArray();
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

QByteArray signBytes(const QByteArray &bytes, const QByteArray &privateKeyPem)
{
    const Key key = readPrivateKey(privateKeyPem);
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Ed25519 hashes the message itself: no digest is named.
    const bool signedIt = key && context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()))
            == 1
        && length == 64;
    ERR_clear_error();
    return signedIt ? signature : QByteArray();
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    Sha256Stream digest;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 length = 0;
    while ((length = file.read(chunk.data(), chunk.size())) > 0)
        digest.addData(chunk.constData(), length);
    return length < 0 ? QByteArray() : digest.takeHexDigest();
}

QStringList agreementFiles(const QString &repositoryFolder)
{
    QStringList files;
    const QStringList versions = QDir(repositoryFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &version : versions) {
        for (const char *name : { "eula.html", "nda.html" }) {
            const QString path = QDir(repositoryFolder).filePath(version + QLatin1Char('/') + QLatin1String(name));
            if (QFileInfo(path).isFile())
                files.append(path);
        }
    }
    return files;
}

DigestedManifest addComponentDigests(const QByteArray &manifest, const QString &repositoryFolder,
                                     const QDateTime &expires)
{
    DigestedManifest result;
    QJsonArray records = manifestRecords(manifest, result.error);
    if (!result.error.isEmpty())
        return result;
    if (records.isEmpty()) {
        result.error = QStringLiteral("meta.json holds no build record to carry its expiry");
        return result;
    }
    for (int i = 0; i < records.size(); ++i) {
        QJsonObject record = records.at(i).toObject();
        for (const auto &[key, path] : namedFiles(record, repositoryFolder)) {
            const QByteArray digest = fileSha256(path);
            if (digest.isEmpty()) {
                result.error = QStringLiteral("cannot read %1, named by \"%2\" of build %3").arg(path, key).arg(i + 1);
                return result;
            }
            setRecordSha256(record, key, digest);
            setRecordSize(record, key, QFileInfo(path).size());
        }
        setRecordExpiry(record, expires);
        records.replace(i, record);
    }
    result.manifest = QJsonDocument(records).toJson(QJsonDocument::Indented);
    return result;
}

QStringList signedFiles(const QString &repositoryFolder)
{
    return QStringList { QDir(repositoryFolder).filePath(QStringLiteral("meta.json")) }
    + agreementFiles(repositoryFolder);
}

QStringList repositoryProblems(const QString &repositoryFolder, const QStringList &publicKeys)
{
    if (publicKeys.isEmpty())
        return { QStringLiteral("no public key given") };
    for (const QString &key : publicKeys) {
        if (publicKeyFromText(key).isEmpty())
            return { QStringLiteral("the public key \"%1\" is not the base64 text of 32 bytes").arg(key) };
    }
    QFile manifestFile(QDir(repositoryFolder).filePath(QStringLiteral("meta.json")));
    if (!manifestFile.open(QIODevice::ReadOnly))
        return { QStringLiteral("cannot read %1").arg(manifestFile.fileName()) };
    const QByteArray manifest = manifestFile.readAll();
    if (const QStringList refused
        = signatureProblems(manifestFile.fileName(), QStringLiteral("meta.json"), manifest, publicKeys);
        !refused.isEmpty())
        return refused;

    QString error;
    const QJsonArray records = manifestRecords(manifest, error);
    if (!error.isEmpty())
        return { error };
    QStringList problems;
    const std::optional<QDateTime> expires = manifestExpiry(manifest);
    if (!expires)
        problems.append(QStringLiteral("meta.json gives no expiry in every record"));
    else if (*expires <= QDateTime::currentDateTimeUtc())
        problems.append(QStringLiteral("meta.json expired at %1").arg(expiryText(*expires)));
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject record = records.at(i).toObject();
        for (const auto &[key, path] : namedFiles(record, repositoryFolder)) {
            if (!componentMatchesRecord(record, key, fileSha256(path)))
                problems.append(
                    QStringLiteral("%1 (\"%2\" of build %3) does not match its digest").arg(path, key).arg(i + 1));
            if (recordSize(record, key) != QFileInfo(path).size())
                problems.append(
                    QStringLiteral("%1 (\"%2\" of build %3) does not match its size").arg(path, key).arg(i + 1));
        }
    }
    for (const QString &path : agreementFiles(repositoryFolder)) {
        QFile document(path);
        if (!document.open(QIODevice::ReadOnly))
            problems.append(QStringLiteral("cannot read %1").arg(path));
        else
            problems += signatureProblems(path, path, document.readAll(), publicKeys);
    }
    return problems;
}
