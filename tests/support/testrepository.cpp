/*
 * Fills a test HTTP server with the files of a product repository, signed or not. The setters all
 * end in setFile(), which turns a relative path into a server path and sets its response.
 * publish() serves a plain manifest, while publishSigned() completes the record first and then
 * signs the finished bytes. The server is held by reference, so it must outlive the repository.
 */
#include "testrepository.h"

#include "data/componentdigest.h"
#include "data/manifestexpiry.h"
#include "net/manifestsignature.h"
#include "net/signaturefiles.h"
#include "repositorysigning.h"

#include <QCryptographicHash>
#include <QJsonDocument>

TestSigningKey newTestSigningKey()
{
    TestSigningKey key;
    key.privateKeyPem = newPrivateKeyPem();
    // Derived from the private key just made, so the two halves match.
    key.publicKey = publicKeyOf(key.privateKeyPem);
    return key;
}

TestRepository::TestRepository(TestHttpServer &server)
    : server(server)
{
}

QString TestRepository::baseUrl() const
{
    // path() spells out the same prefix, so the two must change together.
    return server.url(QStringLiteral("/tessaline/repo/rvx")).toString();
}

QString TestRepository::path(const QString &relativePath)
{
    return QStringLiteral("/tessaline/repo/rvx/") + relativePath;
}

void TestRepository::setEula(const TestResponse &response)
{
    setFile(QStringLiteral("4.0.4/eula.html"), response);
}

void TestRepository::setNda(const TestResponse &response)
{
    setFile(QStringLiteral("4.0.4/nda.html"), response);
}

void TestRepository::setManifest(const TestResponse &response)
{
    setFile(QStringLiteral("meta.json"), response);
}

void TestRepository::setManifest(const QJsonArray &records)
{
    setManifest(TestResponse::ok(QJsonDocument(records).toJson()));
}

void TestRepository::setFile(const QString &relativePath, const TestResponse &response)
{
    server.setResponse(path(relativePath), response);
}

// Leaves the manifest to the caller, so that publishSigned() can still add to the record before it
// is turned into bytes.
QJsonObject TestRepository::publishComponents(const QHash<QString, QPair<QString, QByteArray>> &components)
{
    setEula(TestResponse::ok("<p>Served EULA</p>"));
    setNda(TestResponse::ok("<p>Served NDA</p>"));
    QJsonObject keys;
    for (auto it = components.cbegin(); it != components.cend(); ++it) {
        keys.insert(it.key(), it.value().first);
        setFile(it.value().first, TestResponse::ok(it.value().second));
    }
    return testRecord(QStringLiteral("Tessaline SE 4.0.4"), keys);
}

void TestRepository::publish(const QHash<QString, QPair<QString, QByteArray>> &components)
{
    setManifest(QJsonArray { publishComponents(components) });
}

QByteArray TestRepository::publishSigned(const QHash<QString, QPair<QString, QByteArray>> &components,
                                         const TestSigningKey &key)
{
    QJsonObject record = publishComponents(components);
    for (auto it = components.cbegin(); it != components.cend(); ++it) {
        // A component without a path stays named in the record but gets no digest and no size.
        if (it.value().first.isEmpty())
            continue;
        setRecordSha256(record, it.key(),
                        QCryptographicHash::hash(it.value().second, QCryptographicHash::Sha256).toHex());
        setRecordSize(record, it.key(), it.value().second.size());
    }
    setRecordExpiry(record, QDateTime::currentDateTimeUtc().addDays(28));
    // Turned into bytes once, after the last change to the record: the signature covers these
    // exact bytes, which are also served and returned.
    const QByteArray manifest = QJsonDocument(QJsonArray { record }).toJson();
    setSignedManifest(manifest, key);
    // publishComponents() has served these agreements without signatures, so they are set again
    // with the same text and a ".sig" beside each.
    setSignedFile(QStringLiteral("4.0.4/eula.html"), "<p>Served EULA</p>", key);
    setSignedFile(QStringLiteral("4.0.4/nda.html"), "<p>Served NDA</p>", key);
    return manifest;
}

void TestRepository::setSignedManifest(const QByteArray &manifest, const TestSigningKey &key)
{
    setSignedFile(QStringLiteral("meta.json"), manifest, key);
}

void TestRepository::setSignedFile(const QString &relativePath, const QByteArray &bytes, const TestSigningKey &key)
{
    setFile(relativePath, TestResponse::ok(bytes));
    // The local variable hides the static method of the same name, hence the class name in the
    // call.
    const QByteArray signedBytes = TestRepository::signedBytes(relativePath, bytes);
    signedFiles.insert(relativePath, signedBytes);
    setFile(relativePath + QStringLiteral(".sig"),
            TestResponse::ok(signatureToText(signBytes(signedBytes, key.privateKeyPem))));
}

// Splits the path at its last slash. "4.0.4/eula.html" gives version "4.0.4" and name "eula.html",
// so it is signed as an agreement; "meta.json" gives an empty version, so its bytes are signed as
// they are.
QByteArray TestRepository::signedBytes(const QString &relativePath, const QByteArray &bytes)
{
    const QString version = relativePath.section(QLatin1Char('/'), 0, -2);
    const QString name = relativePath.section(QLatin1Char('/'), -1);
    const bool agreement
        = !version.isEmpty() && (name == QLatin1String("eula.html") || name == QLatin1String("nda.html"));
    return agreement ? agreementSignedBytes(version, name, bytes) : bytes;
}

// Name and version are inserted last, so they replace entries of the same name in the given keys.
QJsonObject testRecord(const QString &name, const QJsonObject &keys)
{
    QJsonObject record = keys;
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("version"), QStringLiteral("4.0.4"));
    return record;
}
