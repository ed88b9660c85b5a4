#pragma once

#include "testhttpserver.h"

#include <QJsonArray>
#include <QJsonObject>

// A product repository served by a loopback test server below
// "/tessaline/repo/rvx": the two agreement documents, meta.json and the
// component files that its records name.
class TestRepository {
public:
    explicit TestRepository(TestHttpServer &server);

    // What the wizard is pointed at (setRepositoryBaseUrl), e.g.
    // "http://127.0.0.1:<port>/tessaline/repo/rvx".
    QString baseUrl() const;
    // The server path of a file below the repository.
    static QString path(const QString &relativePath);

    void setEula(const TestResponse &response);
    void setNda(const TestResponse &response);
    void setManifest(const TestResponse &response);
    void setManifest(const QJsonArray &records);
    void setFile(const QString &relativePath, const TestResponse &response);

    // Agreements and a manifest with one record for "4.0.4" that names the
    // given components (key to relative path), each served with its bytes.
    void publish(const QHash<QString, QPair<QString, QByteArray>> &components);

    TestHttpServer &server;
};

// A record of this installer's version with the given extra keys.
QJsonObject testRecord(const QString &name, const QJsonObject &keys = QJsonObject());
