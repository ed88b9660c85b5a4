#include "testrepository.h"

#include <QJsonDocument>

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

void TestRepository::publish(const QHash<QString, QPair<QString, QByteArray>> &components)
{
    setEula(TestResponse::ok("<p>Served EULA</p>"));
    setNda(TestResponse::ok("<p>Served NDA</p>"));
    QJsonObject keys;
    for (auto it = components.cbegin(); it != components.cend(); ++it) {
        keys.insert(it.key(), it.value().first);
        setFile(it.value().first, TestResponse::ok(it.value().second));
    }
    setManifest(QJsonArray { testRecord(QStringLiteral("Tessaline SE 4.0.4"), keys) });
}

QJsonObject testRecord(const QString &name, const QJsonObject &keys)
{
    QJsonObject record = keys;
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("version"), QStringLiteral("4.0.4"));
    return record;
}
