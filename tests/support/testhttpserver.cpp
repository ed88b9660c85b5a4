/*
 * Answers HTTP requests from a table of scripted responses, including deliberately broken ones.
 * Each accepted socket gets a TestHttpConnection, which collects bytes up to the blank line,
 * records the request in the server, copies the response for its path and sends the head. The body
 * then goes out through sendMore, which is called again on write progress, by the slow timer and
 * by resume, and continues from the count of bytes sent. finishBody closes the socket, and the
 * disconnect deletes the connection.
 */
#include "testhttpserver.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <limits>

// One accepted connection: reads a request, sends the scripted answer, closes.
class TestHttpConnection : public QObject
{
    Q_OBJECT

public:
    TestHttpConnection(TestHttpServer *server, QSslSocket *socket);

    void resume()
    {
        released = true;
        sendMore();
    }

private:
    void readRequest();
    void answer(const QString &path);
    void sendMore();
    void sendSlowPiece();
    void sendPiece(const QByteArray &piece);
    void finishBody();

    TestHttpServer *server;
    QSslSocket *socket;
    QByteArray requestBytes;
    QString path; // answered
    TestResponse response;
    QFile file;
    // The length the body is taken to have, which is also the one announced, even when cutAfter
    // stops it earlier.
    qint64 bodySize = 0;
    // Counts body bytes only, without head or chunk framing.
    qint64 sent = 0;
    // Set at the first complete request head; later bytes on the connection are not answered.
    bool answering = false;
    bool done = false;
    bool released = false;
    bool slowTick = false; // a slow body sends one piece per tick of its timer
    QTimer slowTimer;
};

TestResponse TestResponse::ok(const QByteArray &body)
{
    TestResponse response;
    response.body = body;
    return response;
}

TestResponse TestResponse::file(const QString &path)
{
    TestResponse response;
    response.filePath = path;
    return response;
}

TestResponse TestResponse::withStatus(int status, const QByteArray &body)
{
    TestResponse response;
    response.status = status;
    response.body = body;
    return response;
}

TestResponse TestResponse::endlessBody(const QByteArray &piece)
{
    TestResponse response = ok(piece);
    response.endless = true;
    return response;
}

TestResponse TestResponse::redirect(const QByteArray &location, int status)
{
    TestResponse response;
    response.status = status;
    response.headers.append({ QByteArrayLiteral("Location"), location });
    response.body = QByteArrayLiteral("moved");
    return response;
}

TestResponse TestResponse::silentBeforeHeaders()
{
    TestResponse response;
    response.silent = true;
    return response;
}

TestResponse TestResponse::silentAfter(const QByteArray &body, qint64 bodyBytes)
{
    // With a body of 6 bytes and bodyBytes 2, the head announces 6, two bytes follow and the
    // connection stays open.
    TestResponse response = ok(body);
    response.holdAfter = bodyBytes;
    return response;
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QTcpServer(parent)
{
}

TestHttpServer::~TestHttpServer()
{
    // Left to the base class, the connections would be deleted only after this class's members are
    // gone, though they use them through their server pointer. Those that have already deleted
    // themselves are null here.
    for (const QPointer<TestHttpConnection> &connection : qAsConst(connections))
        delete connection.data();
}

bool TestHttpServer::listenPlain()
{
    return listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls(const QString &certificatePath, const QString &keyPath)
{
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    certificate = QSslCertificate(&certificateFile, QSsl::Pem);
    // Only an RSA key is accepted; one of another kind comes out null and fails the check below.
    key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        return false;
    // Set before listening, since new connections and url() go by it.
    tls = true;
    return listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QString &path) const
{
    // The path is filled in last, so that a percent sequence in it, such as %20, is not taken for
    // a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort())
                    .arg(path));
}

void TestHttpServer::setResponse(const QString &path, const TestResponse &response)
{
    // Replaces an earlier response for the path. A connection already answering keeps its own
    // copy.
    responses.insert(path, response);
}

void TestHttpServer::resume()
{
    for (const QPointer<TestHttpConnection> &connection : qAsConst(connections)) {
        if (connection)
            connection->resume();
    }
}

int TestHttpServer::requestCount(const QString &path) const
{
    int count = 0;
    for (const TestRequest &request : received)
        count += request.path == path;
    return count;
}

TestResponse TestHttpServer::responseFor(const QString &path) const
{
    return responses.value(path, TestResponse::withStatus(404, QByteArrayLiteral("not found")));
}

void TestHttpServer::incomingConnection(qintptr socketDescriptor)
{
    // Has no parent yet, so a failure has to delete it here; otherwise the connection adopts it.
    auto *socket = new QSslSocket;
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    auto *connection = new TestHttpConnection(this, socket);
    connections.append(connection);
    if (tls) {
        if (http2Offered) {
            // The changed copy replaces the socket's whole configuration, so it is set before the
            // certificate and key, and all of it before the handshake starts.
            QSslConfiguration configuration = socket->sslConfiguration();
            configuration.setAllowedNextProtocols(
                { QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1 });
            socket->setSslConfiguration(configuration);
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->startServerEncryption();
    }
}

TestHttpConnection::TestHttpConnection(TestHttpServer *server, QSslSocket *socket)
    : QObject(server)
    , server(server)
    , socket(socket)
{
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &TestHttpConnection::readRequest);
    // Progress on the socket makes room for the next pieces. The encrypted signal comes only with
    // TLS, when bytes go out to the network.
    connect(socket, &QIODevice::bytesWritten, this, &TestHttpConnection::sendMore);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &TestHttpConnection::sendMore);
    // Deleted later and not at once, because the socket sending this signal is a child of the
    // connection.
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    // A client that gives up on a TLS handshake it does not trust just goes away.
    connect(socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this, [] {});
    connect(&slowTimer, &QTimer::timeout, this, &TestHttpConnection::sendSlowPiece);
}

void TestHttpConnection::readRequest()
{
    requestBytes += socket->readAll();
    // The head may arrive in several reads, so nothing is parsed until its closing blank line is
    // there.
    const int end = requestBytes.indexOf("\r\n\r\n");
    if (answering || end < 0)
        return;
    answering = true;

    // Splitting at the line feed leaves a carriage return on each line, which the trimming
    // removes. "GET /a%20b?x=1 HTTP/1.1" gives the method GET and the path "/a b".
    const QList<QByteArray> lines = requestBytes.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    TestRequest request;
    request.peer = socket->peerAddress();
    request.method = requestLine.value(0);
    request.tlsProtocol = socket->sslConfiguration().nextNegotiatedProtocol();
    QUrl target = QUrl::fromEncoded(requestLine.value(1));
    request.path = target.path(QUrl::FullyDecoded);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.append({ lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed() });
    }
    // Recorded before the signal, and the response is looked up after it: a directly connected
    // slot finds the request in requests() and can still set the answer.
    server->received.append(request);
    emit server->requestReceived(request.path);
    answer(request.path);
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    // Clients go by the number, so a code without a case, such as the 500 used below, gets a plain
    // word.
    default:
        return "Status";
    }
}

void TestHttpConnection::answer(const QString &requestPath)
{
    path = requestPath;
    response = server->responseFor(path);
    if (response.dropConnection) {
        socket->abort();
        deleteLater();
        return;
    }
    if (response.silent)
        return;
    bodySize = response.body.size();
    if (!response.filePath.isEmpty()) {
        file.setFileName(response.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            // Replaces the whole response, dropping its scripted framing, cuts and holds, so the
            // failure reaches the client as an ordinary 500.
            response = TestResponse::withStatus(500, QByteArrayLiteral("cannot read the file"));
            bodySize = response.body.size();
        } else {
            bodySize = file.size();
        }
    }

    if (response.endless) {
        // There is no true length to announce, and the huge size keeps sendMore from ever reaching
        // the end by itself; cutAfter can still end it.
        response.framing = TestResponse::CloseDelimited;
        bodySize = std::numeric_limits<qint64>::max();
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nConnection: close\r\n";
    for (const auto &header : qAsConst(response.headers))
        head += header.first + ": " + header.second + "\r\n";
    // A 204 has no body and must not carry a length. With a body of 100 and cutAfter 40 this still
    // says 100, so the client can tell that 60 bytes are missing.
    if (response.framing == TestResponse::ContentLength && response.status != 204)
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    else if (response.framing == TestResponse::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    socket->write(head + "\r\n");
    if (response.slowChunkSize > 0) {
        slowTimer.start(response.slowIntervalMs);
        // The first piece goes out at once, the others one per tick.
        sendSlowPiece();
        return;
    }
    sendMore();
}

void TestHttpConnection::sendSlowPiece()
{
    // Raised only during this call, so write progress in between does not send pieces ahead of the
    // timer.
    slowTick = true;
    sendMore();
    slowTick = false;
}

void TestHttpConnection::sendMore()
{
    if (!answering || done)
        return;
    constexpr qint64 pieceSize = 256 * 1024;
    qint64 end = bodySize;
    if (response.cutAfter >= 0)
        end = qMin(end, response.cutAfter);
    // The nearest limit wins. With a body of 100, holdAfter 40 and cutAfter 70, 40 bytes go out
    // and wait; after resume the end is 70 and the connection closes there.
    if (response.holdAfter >= 0 && !released)
        end = qMin(end, response.holdAfter);
    // Once released, a held slow body comes at full speed.
    const bool slow = response.slowChunkSize > 0 && !released;
    if (slow && !slowTick)
        return;

    // Keep at most a few pieces queued: large files must not sit in memory.
    while (sent < end && socket->bytesToWrite() < 4 * pieceSize) {
        // The queue is checked before a piece is added, so with full pieces of 256 KiB it stays at
        // about 1.25 MiB at most.
        const qint64 size = qMin(end - sent, slow ? qint64(response.slowChunkSize) : pieceSize);
        // A file is read on from where the last read stopped. An endless body goes out whole each
        // time, whatever the size asked for: 10-byte pieces with holdAfter 25 stop at 30, hence
        // the comparisons with >= below.
        const QByteArray piece = file.isOpen() ? file.read(size)
            : response.endless                 ? response.body
                                               : response.body.mid(int(sent), int(size));
        // A file that shrank or an empty endless piece would otherwise keep the loop going without
        // progress.
        if (piece.isEmpty())
            break;
        sendPiece(piece);
        sent += piece.size();
        if (slow)
            return; // the timer sends the next piece
    }
    // Also covers a hold at the very end: with holdAfter equal to the body size, everything is
    // sent but the connection stays open until resume.
    const bool held = response.holdAfter >= 0 && !released && sent >= response.holdAfter;
    if ((sent >= bodySize || (response.cutAfter >= 0 && sent >= response.cutAfter)) && !held)
        finishBody();
}

void TestHttpConnection::sendPiece(const QByteArray &piece)
{
    server->sentBodies[path] += piece.size();
    // The size line is hexadecimal, so 26 bytes start with "1a". A piece must not be empty, since
    // a chunk of size 0 ends the body; sendMore stops before sending one.
    if (response.framing == TestResponse::Chunked)
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else
        socket->write(piece);
}

void TestHttpConnection::finishBody()
{
    // Set first, because writing out the queue while closing calls sendMore again.
    done = true;
    slowTimer.stop();
    // A cut body gets no closing chunk, which is how the client can notice. A cutAfter at or
    // beyond the body's size cuts nothing.
    const bool whole = response.cutAfter < 0 || response.cutAfter >= bodySize;
    if (response.framing == TestResponse::Chunked && whole)
        socket->write("0\r\n\r\n");
    // Unlike abort, this lets the queued bytes go out before the socket closes.
    socket->disconnectFromHost();
}

#include "testhttpserver.moc"
