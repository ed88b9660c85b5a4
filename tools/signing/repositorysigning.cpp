/*
 * Makes Ed25519 keys and signatures with OpenSSL, signs a repository folder and checks one.
 * Signing fills digests, sizes and the expiry into meta.json's records in memory, signs the result
 * and the agreements, and hands everything to one RepositoryChange whose commit comes last.
 * Checking takes the manifest's signature first, then its records, the files they name and the
 * agreements. Both share the manifest parser, file digester and agreement reader, so they agree on
 * the bytes that count. Failures travel as texts, or as empty values from the key functions.
 */
#include "repositorysigning.h"

#include "data/componentdigest.h"
#include "data/manifestexpiry.h"
#include "net/manifestsignature.h"
#include "net/sha256stream.h"
#include "net/signaturefiles.h"
#include "repositorychange.h"
#include "repositorypaths.h"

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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This and the three deleters below let unique_ptr release OpenSSL's objects, so the early returns
// need no cleanup of their own.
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

// Null for text that does not parse and for a key of another type, such as RSA; callers need no
// type check of their own.
Key readPrivateKey(const QByteArray &pem)
{
    // The BIO reads pem's own memory without copying it, so pem has to outlive it.
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // OpenSSL keeps errors in a queue per thread; emptied here so that a failed parse does not
    // show up in a later, unrelated call.
    ERR_clear_error();
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

// A failure shows in error alone: an empty array also comes back for a valid "[]". On success
// every element is an object, so callers can use toObject() without checking again.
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

// The files a record names, by file key and path relative to the repository;
// keys without text name none.
QList<QPair<QString, QString>> namedFiles(const QJsonObject &record)
{
    QList<QPair<QString, QString>> files;
    for (const char *key : componentFileKeys) {
        // A value that is not a string, such as a number or null, turns into empty text here and
        // counts as a missing key.
        const QString path = record.value(QLatin1String(key)).toString();
        if (!path.isEmpty())
            files.append({ QLatin1String(key), path });
    }
    return files;
}

// Either problem is empty and the digest and size are both set, or problem says why and they keep
// their defaults.
struct FileDigest
{
    QByteArray sha256; // 64 hex digits; empty when the file cannot be read
    qint64 size = -1;
    QString problem;
};

// The digest and size of a file below the repository, reached without a link.
FileDigest repositoryFileDigest(const QString &repositoryFolder, const QString &relativePath)
{
    FileDigest result;
    result.problem = repositoryPathProblem(repositoryFolder, relativePath, EntryKind::File);
    if (!result.problem.isEmpty())
        return result;
    const QString path = repositoryFolder + QLatin1Char('/') + relativePath;
    // O_NOFOLLOW refuses a link in the last part of the path only; the folders above it are not
    // covered by this flag.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QFile file;
    struct stat status = {};
    // The type is asked of the open descriptor, not of the path, so the answer holds for the very
    // file that is read below.
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile closes the descriptor once its open has succeeded; before that it is still this
        // function's to close.
        if (descriptor >= 0)
            ::close(descriptor);
        result.problem = QStringLiteral("cannot read %1").arg(path);
        return result;
    }
    Sha256Stream digest;
    // Read in pieces of up to 1 MiB (1 << 20 is 1048576 bytes), so a large component never has to
    // fit in memory.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 length = 0;
    qint64 size = 0;
    while ((length = file.read(chunk.data(), chunk.size())) > 0) {
        digest.addData(chunk.constData(), length);
        // Counted from the bytes that went into the digest rather than taken from fstat, so size
        // and digest describe the same content.
        size += length;
    }
    // The loop ends on 0 at the end of the file and on -1 for an error; after an error the digest
    // covers only a part and must not be handed out.
    if (length < 0) {
        result.problem = QStringLiteral("cannot read %1").arg(path);
        return result;
    }
    result.sha256 = digest.takeHexDigest();
    result.size = size;
    return result;
}

// For meta.json these bytes are the file's content itself; for an agreement they are what
// agreementSignedBytes makes, so they differ from the file on disk.
struct SignedFile
{
    QString path; // relative to the repository
    QByteArray signedBytes; // what its signatures are made over
};

// An agreement's bytes as signed: with the line naming it.
QString readAgreement(const QString &repositoryFolder, const QString &relativePath, SignedFile &agreement)
{
    if (const QString problem = repositoryPathProblem(repositoryFolder, relativePath, EntryKind::File);
        !problem.isEmpty())
        return problem;
    QByteArray text;
    if (const QString problem = readFileWithoutLinks(repositoryFolder + QLatin1Char('/') + relativePath, text);
        !problem.isEmpty())
        return problem;
    // Split at the first slash: "1.2/eula.html" gives the version "1.2" and the name "eula.html".
    // Both go into the signed bytes, so moving an agreement to another version's folder breaks its
    // signature.
    const QString version = relativePath.section(QLatin1Char('/'), 0, 0);
    const QString name = relativePath.section(QLatin1Char('/'), 1);
    agreement = { relativePath, agreementSignedBytes(version, name, text) };
    return QString();
}

// Why an installer with these keys would refuse the signatures beside a
// signed file, read as it reads them: the first file, then the second when
// none of its keys made the first. Empty when it would take the file.
QStringList signatureProblems(const QString &repositoryFolder, const SignedFile &signedFile,
                              const QStringList &publicKeys)
{
    const QString keys
        = publicKeys.size() == 1 ? QStringLiteral("this public key") : QStringLiteral("these public keys");
    // A first file that does not verify leaves a message here in every case, so an empty result
    // means that one of the two files was accepted.
    QStringList problems;
    for (const SignatureFile file : { SignatureFile::First, SignatureFile::Second }) {
        const QString relative = signatureFileName(signedFile.path, file);
        const QString path = repositoryFolder + QLatin1Char('/') + relative;
        QString problem = repositoryPathProblem(repositoryFolder, relative, EntryKind::File);
        QByteArray text;
        if (problem.isEmpty())
            problem = readFileWithoutLinks(path, text);
        // Fixed before the switch, because a file that was read can still fail to verify, and the
        // messages below tell the two cases apart.
        const bool there = problem.isEmpty();
        // Missing or refused: what the installer makes of a 404.
        switch (signatureStep(file, there ? DownloadSeries::Succeeded : DownloadSeries::Refused, signedFile.signedBytes,
                              text, publicKeys)) {
        case SignatureStep::Verified:
            // Drops what was noted about the first file: a second signature that fits is enough.
            return {};
        // The break leaves the switch, not the loop, so the second file is tried whichever of
        // these steps the first one led to.
        case SignatureStep::FetchSecond:
        case SignatureStep::Unsigned:
        case SignatureStep::Unreachable:
            break;
        }
        if (!there) {
            // Only a repository being moved to a new key has the second file.
            if (file == SignatureFile::First || problem.contains(QLatin1String(" is a link")))
                problems.append(problem);
        } else if (signatureFromText(text).isEmpty()) {
            problems.append(QStringLiteral("%1 is not the base64 text of a 64-byte signature").arg(relative));
        } else {
            problems.append(QStringLiteral("%1 does not fit %2 and %3").arg(relative, signedFile.path, keys));
        }
    }
    return problems;
}

} // namespace

// The new private key as PEM text, or empty when any OpenSSL step fails; nothing is written to
// disk here.
QByteArray newPrivateKeyPem()
{
    const std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY *made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
        ERR_clear_error();
        return QByteArray();
    }
    // Owned from here on, so the key is freed even if writing the PEM fails.
    const Key key(made);
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are passed, so the PEM text is unencrypted: whoever can read the
    // file has the key. The caller has to create it with narrow permissions.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        ERR_clear_error();
        return QByteArray();
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer, which goes away with it; the QByteArray takes a copy
    // first.
    return QByteArray(data, int(length));
}

// The raw 32-byte public key as base64, which is 44 characters. Empty when the PEM holds no
// Ed25519 private key, which callers use as their test for a usable key file.
QString publicKeyOf(const QByteArray &privateKeyPem)
{
    const Key key = readPrivateKey(privateKeyPem);
    unsigned char bytes[32];
    size_t length = sizeof bytes;
    // length goes in as the room available and comes back as the bytes written, so it is compared
    // again after the call.
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), bytes, &length) != 1 || length != sizeof bytes) {
        ERR_clear_error();
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), int(length)).toBase64());
}

// Derives the public half from the private key and writes that alone; empty on failure, like
// publicKeyOf.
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

// The raw 64-byte signature, or empty on failure; a caller must not write out an empty one.
// Ed25519 is deterministic, so signing the same bytes with the same key again gives the same
// signature.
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

// Looks exactly one folder deep and returns paths such as "1.2/nda.html", sorted by folder name,
// with eula.html before nda.html. Signing and checking both use this list, so neither can cover an
// agreement that the other passes over.
QStringList agreementFiles(const QString &repositoryFolder)
{
    QStringList files;
    const QStringList versions = QDir(repositoryFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &version : versions) {
        for (const char *name : { "eula.html", "nda.html" }) {
            const QString path = version + QLatin1Char('/') + QLatin1String(name);
            const QFileInfo info(QDir(repositoryFolder).filePath(path));
            // A link there is one of them too: the readers refuse it.
            if (info.exists() || info.isSymLink())
                files.append(path);
        }
    }
    return files;
}

// Changes a copy in memory and writes no file. The manifest is filled in only on success; the
// first file that cannot be read ends the work with error set.
DigestedManifest addComponentDigests(const QByteArray &manifest, const QString &repositoryFolder,
                                     const QDateTime &expires)
{
    DigestedManifest result;
    QJsonArray records = manifestRecords(manifest, result.error);
    if (!result.error.isEmpty())
        return result;
    // "[]" is a valid array and passes manifestRecords, but the expiry is stored in the records,
    // so there would be nowhere to put it.
    if (records.isEmpty()) {
        result.error = QStringLiteral("meta.json holds no build record to carry its expiry");
        return result;
    }
    for (int i = 0; i < records.size(); ++i) {
        QJsonObject record = records.at(i).toObject();
        // namedFiles returns its own list, so changing record inside the loop does not disturb the
        // iteration.
        for (const auto &[key, path] : namedFiles(record)) {
            const FileDigest digest = repositoryFileDigest(repositoryFolder, path);
            if (!digest.problem.isEmpty()) {
                // Builds are counted from 1 in messages: the record at index 0 is build 1.
                result.error = QStringLiteral("%1 (named by \"%2\" of build %3)").arg(digest.problem, key).arg(i + 1);
                return result;
            }
            setRecordSha256(record, key, digest.sha256);
            setRecordSize(record, key, digest.size);
        }
        setRecordExpiry(record, expires);
        // record is a copy taken out of the array; without putting it back the new digests, sizes
        // and expiry would be lost.
        records.replace(i, record);
    }
    // Serialising lays the text out anew, so the bytes can differ from the input even where no
    // value changed. Signatures have to be made over this output, not over the file that was read.
    result.manifest = QJsonDocument(records).toJson(QJsonDocument::Indented);
    return result;
}

// Returns empty on success. The caller adds "nothing was changed" to any other text, so a step
// that can fail belongs before the commit, and no path may return an error after it.
QString signRepository(const QString &repositoryFolder, const QByteArray &privateKeyPem,
                       const QByteArray &secondPrivateKeyPem, const QDateTime &expires)
{
    const QString manifestName = QStringLiteral("meta.json");
    if (const QString problem = repositoryPathProblem(repositoryFolder, manifestName, EntryKind::File);
        !problem.isEmpty())
        return problem;
    QByteArray manifest;
    if (const QString problem = readFileWithoutLinks(repositoryFolder + QLatin1Char('/') + manifestName, manifest);
        !problem.isEmpty())
        return problem;
    const DigestedManifest digested = addComponentDigests(manifest, repositoryFolder, expires);
    if (!digested.error.isEmpty())
        return digested.error;
    // The signatures cover these exact bytes: meta.json may not change afterwards.
    QList<SignedFile> signedFiles { { manifestName, digested.manifest } };
    for (const QString &path : agreementFiles(repositoryFolder)) {
        SignedFile agreement;
        if (const QString problem = readAgreement(repositoryFolder, path, agreement); !problem.isEmpty())
            return problem;
        signedFiles.append(agreement);
    }

    // The results of write and remove are ignored below on purpose: commit's result and the
    // change's own error text decide at the end.
    RepositoryChange change(repositoryFolder);
    (void)change.write(manifestName, digested.manifest);
    for (const SignedFile &file : signedFiles) {
        const QByteArray first = signBytes(file.signedBytes, privateKeyPem);
        if (first.isEmpty())
            return QStringLiteral("cannot sign %1").arg(file.path);
        (void)change.write(signatureFileName(file.path, SignatureFile::First), signatureToText(first));
        const QString second = signatureFileName(file.path, SignatureFile::Second);
        // Without a second key an old second signature is removed, not kept: it was made over an
        // earlier meta.json, whose expiry and digests have since been replaced.
        if (secondPrivateKeyPem.isEmpty()) {
            (void)change.remove(second);
            continue;
        }
        const QByteArray signature = signBytes(file.signedBytes, secondPrivateKeyPem);
        if (signature.isEmpty())
            return QStringLiteral("cannot sign %1 with the second key").arg(file.path);
        (void)change.write(second, signatureToText(signature));
    }
    if (!change.commit())
        return change.error();
    return QString();
}

// Problems with the keys, the manifest's signature or its JSON end the check at once, since
// nothing after them could be relied on. From the expiry onwards the problems are collected, so
// one run lists them all.
QStringList repositoryProblems(const QString &repositoryFolder, const QStringList &publicKeys)
{
    if (publicKeys.isEmpty())
        return { QStringLiteral("no public key given") };
    // One malformed key refuses the whole list, even when another key in it would fit.
    for (const QString &key : publicKeys) {
        if (publicKeyFromText(key).isEmpty())
            return { QStringLiteral("the public key \"%1\" is not the base64 text of 32 bytes").arg(key) };
    }
    const QString manifestName = QStringLiteral("meta.json");
    QByteArray manifest;
    QString unread = repositoryPathProblem(repositoryFolder, manifestName, EntryKind::File);
    if (unread.isEmpty())
        unread = readFileWithoutLinks(repositoryFolder + QLatin1Char('/') + manifestName, manifest);
    if (!unread.isEmpty())
        return { unread };
    // Comes before parsing, because the digests and sizes below prove something about the files
    // only if the manifest holding them is signed.
    if (const QStringList refused = signatureProblems(repositoryFolder, { manifestName, manifest }, publicKeys);
        !refused.isEmpty())
        return refused;

    QString error;
    const QJsonArray records = manifestRecords(manifest, error);
    if (!error.isEmpty())
        return { error };
    QStringList problems;
    // An expiry equal to the present moment already counts as expired. Neither problem stops the
    // file checks below.
    const std::optional<QDateTime> expires = manifestExpiry(manifest);
    if (!expires)
        problems.append(QStringLiteral("meta.json gives no expiry in every record"));
    else if (*expires <= QDateTime::currentDateTimeUtc())
        problems.append(QStringLiteral("meta.json expired at %1").arg(expiryText(*expires)));
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject record = records.at(i).toObject();
        for (const auto &[key, path] : namedFiles(record)) {
            const FileDigest digest = repositoryFileDigest(repositoryFolder, path);
            if (!digest.problem.isEmpty()) {
                problems.append(QStringLiteral("%1 (\"%2\" of build %3)").arg(digest.problem, key).arg(i + 1));
                // Without a digest and with size -1 the two comparisons below would only repeat
                // the same failure in other words.
                continue;
            }
            if (!componentMatchesRecord(record, key, digest.sha256))
                problems.append(
                    QStringLiteral("%1 (\"%2\" of build %3) does not match its digest").arg(path, key).arg(i + 1));
            if (recordSize(record, key) != digest.size)
                problems.append(
                    QStringLiteral("%1 (\"%2\" of build %3) does not match its size").arg(path, key).arg(i + 1));
        }
    }
    // Found by looking in the folders, not through the manifest, so an agreement added after the
    // last signing is reported for its missing signature.
    for (const QString &path : agreementFiles(repositoryFolder)) {
        SignedFile agreement;
        if (const QString problem = readAgreement(repositoryFolder, path, agreement); !problem.isEmpty())
            problems.append(problem);
        else
            problems += signatureProblems(repositoryFolder, agreement, publicKeys);
    }
    return problems;
}
