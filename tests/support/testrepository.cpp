#include "testrepository.h"

#include "net/manifestsignature.h"
#include "repositorysigning.h"

#include <QCryptographicHash>
#include <QJsonDocument>

TestSigningKey newTestSigningKey()
{
    TestSigningKey key;
    key.privateKeyPem = newPrivateKeyPem();
    key.publicKey = publicKeyOf(key.privateKeyPem);
    return key;
}

TestRepository::TestRepository(TestHttpServer &server)
    : server(server)
{
}

QString TestRepository::baseUrl() const
{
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
    QJsonObject digests;
    for (auto it = components.cbegin(); it != components.cend(); ++it) {
        if (!it.value().first.isEmpty())
            digests.insert(
                it.key(),
                QString::fromLatin1(QCryptographicHash::hash(it.value().second, QCryptographicHash::Sha256).toHex()));
    }
    record.insert(QStringLiteral("sha256"), digests);
    const QByteArray manifest = QJsonDocument(QJsonArray { record }).toJson();
    setSignedManifest(manifest, key);
    return manifest;
}

void TestRepository::setSignedManifest(const QByteArray &manifest, const TestSigningKey &key)
{
    setManifest(TestResponse::ok(manifest));
    setFile(QStringLiteral("meta.json.sig"), TestResponse::ok(signatureToText(signBytes(manifest, key.privateKeyPem))));
}

QJsonObject testRecord(const QString &name, const QJsonObject &keys)
{
    QJsonObject record = keys;
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("version"), QStringLiteral("4.0.4"));
    return record;
}
