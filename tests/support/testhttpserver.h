#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// What the server answers for one path. The defaults give "200 OK" with a
// Content-Length; the fields below script the misbehaving servers.
struct TestResponse
{
    enum Framing {
        ContentLength, // "Content-Length: <size of the whole body>"
        CloseDelimited, // no length: the body ends when the connection closes
        Chunked, // "Transfer-Encoding: chunked"
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath; // when set, the body is this file, streamed from disk
    Framing framing = ContentLength;
    qint64 cutAfter = -1; // close after this many body bytes, though more were announced
    bool dropConnection = false; // close right after the request, without an answer
    bool silent = false; // keep the connection open after the request and never answer
    qint64 holdAfter = -1; // stop after this many body bytes until TestHttpServer::resume()
    int slowChunkSize = 0; // when set, send the body in pieces of this size...
    int slowIntervalMs = 0; // ...one every interval
    bool endless = false; // the body is sent again and again, with no length, until the client goes

    static TestResponse ok(const QByteArray &body);
    static TestResponse file(const QString &path);
    static TestResponse withStatus(int status, const QByteArray &body = QByteArray());
    static TestResponse redirect(const QByteArray &location, int status = 302);
    static TestResponse endlessBody(const QByteArray &piece);
    // A server that goes silent: before its headers, or after some body bytes
    // (a hold that is never resumed).
    static TestResponse silentBeforeHeaders();
    static TestResponse silentAfter(const QByteArray &body, qint64 bodyBytes);
};

Q_DECLARE_METATYPE(TestResponse)

struct TestRequest
{
    QHostAddress peer; // where the connection came from
    QByteArray method;
    QString path; // percent-decoded, without the query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray tlsProtocol; // what TLS's protocol negotiation (ALPN) settled on, if anything
};

class TestHttpConnection;

// A scriptable HTTP/1.1 server on 127.0.0.1 and a free port, plain or over
// TLS, run by the event loop of the thread that made it. Every answer closes
// its connection. Paths without a response get 404.
class TestHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listenPlain();
    // Serves https with the given PEM certificate and unencrypted key.
    bool listenTls(const QString &certificatePath, const QString &keyPath);
    // Offers HTTP/2 before HTTP/1.1 in the TLS handshake: a client that allows
    // HTTP/2 then speaks it, which this server records as a request of method
    // "PRI" and answers as HTTP/1.1, so that the client fails.
    void offerHttp2() { http2Offered = true; }

    // "http(s)://127.0.0.1:<port>" followed by the path.
    QUrl url(const QString &path = QString()) const;

    void setResponse(const QString &path, const TestResponse &response);
    // Sends the rest of the bodies held by holdAfter right now; later answers
    // hold again.
    void resume();

    const QList<TestRequest> &requests() const { return received; }
    int requestCount(const QString &path) const;
    // The body bytes handed to the sockets of every answer to `path` so far:
    // what the client was sent, whatever it made of them.
    qint64 bodyBytesSent(const QString &path) const { return sentBodies.value(path); }

signals:
    void requestReceived(const QString &path);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class TestHttpConnection;
    TestResponse responseFor(const QString &path) const;

    QHash<QString, TestResponse> responses;
    QList<TestRequest> received;
    QHash<QString, qint64> sentBodies;
    QList<QPointer<TestHttpConnection>> connections;
    QSslCertificate certificate;
    QSslKey key;
    bool tls = false;
    bool http2Offered = false;
};
