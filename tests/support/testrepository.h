#pragma once

#include "testhttpserver.h"

#include <QJsonArray>
#include <QJsonObject>

// A key pair of the maker, made afresh for a test.
struct TestSigningKey
{
    QByteArray privateKeyPem;
    QString publicKey; // as the wizard's setRepositoryPublicKeys takes each key
};
TestSigningKey newTestSigningKey();

// A product repository served by a loopback test server below
// "/tessaline/repo/rvx": the two agreement documents, meta.json and the
// component files that its records name.
class TestRepository
{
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
    // The same, with the components' digests and sizes in the record
    // ("sha256", "size"), an expiry four weeks ahead ("expires"), the
    // manifest signed with the key (meta.json.sig) and the agreements too
    // (eula.html.sig, nda.html.sig). Returns the signed bytes.
    QByteArray publishSigned(const QHash<QString, QPair<QString, QByteArray>> &components, const TestSigningKey &key);
    // Serves the manifest's bytes and their signature made with the key.
    void setSignedManifest(const QByteArray &manifest, const TestSigningKey &key);
    // Serves the bytes, and beside them (path + ".sig") their signature made
    // with the key: over the bytes as they are, or for an agreement
    // ("<version>/eula.html", "<version>/nda.html") over them with the line
    // naming it, as the maker's signer makes it.
    void setSignedFile(const QString &relativePath, const QByteArray &bytes, const TestSigningKey &key);
    // What the signatures of a file served at the path are made over.
    static QByteArray signedBytes(const QString &relativePath, const QByteArray &bytes);

    TestHttpServer &server;
    // The files served with a signature beside them (relative path to what
    // their signatures are made over, signedBytes()).
    QHash<QString, QByteArray> signedFiles;

private:
    // Serves the agreements and the components; the record naming them.
    QJsonObject publishComponents(const QHash<QString, QPair<QString, QByteArray>> &components);
};

// A record of this installer's version with the given extra keys.
QJsonObject testRecord(const QString &name, const QJsonObject &keys = QJsonObject());
