#include "net/downloadseries.h"
#include "support/bytepattern.h"
#include "support/testhttpserver.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

struct Fetched
{
    std::optional<DownloadSeries::Outcome> outcome;
    QByteArray body;
    QByteArray sha256; // when asked for
    qint64 stored = 0; // bytes that reached the file or memory
};

struct FetchOptions
{
    int transferTimeoutMs = 0; // the toolkit's default: none
    bool sha256 = false;
    qint64 bodyLimit = -1; // none
    int windowMs = 0; // with windowBytes: the least progress required
    qint64 windowBytes = 0;
    bool trustLoopbackCertificate = false; // the test server's, for TLS
    std::function<bool()> giveUpWhen; // ends the wait before the series ends
};

// Runs one series to its end, into memory or through a file.
Fetched fetch(const QUrl &url, bool toFile, FetchOptions options = FetchOptions())
{
    QNetworkAccessManager manager;
    manager.setTransferTimeout(options.transferTimeoutMs);
    QTemporaryFile file;
    file.open();
    auto *series = new DownloadSeries(&manager, toFile ? &file : nullptr);
    if (options.sha256)
        series->computeSha256();
    if (options.bodyLimit >= 0)
        series->limitBodySize(options.bodyLimit);
    series->requireProgress(options.windowMs, options.windowBytes);
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    if (options.trustLoopbackCertificate) {
        QSslConfiguration configuration = original;
        configuration.addCaCertificates(QFINDTESTDATA("data/loopback_tls.crt"));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    Fetched fetched;
    QEventLoop loop;
    QObject::connect(series, &DownloadSeries::ended, &loop, [&] {
        fetched.outcome = series->outcome();
        loop.quit();
    });
    series->start(url);
    QTimer::singleShot(longWaitMs, &loop, &QEventLoop::quit);
    QTimer giveUp;
    if (options.giveUpWhen) {
        QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
            if (options.giveUpWhen())
                loop.quit();
        });
        giveUp.start(10);
    }
    loop.exec();
    QSslConfiguration::setDefaultConfiguration(original);
    if (toFile) {
        file.seek(0);
        fetched.body = file.readAll();
    } else {
        fetched.body = series->body();
    }
    fetched.sha256 = series->sha256Hex();
    fetched.stored = toFile ? file.size() : fetched.body.size();
    return fetched;
}

} // namespace

class TestDownloadSeries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void plainServer_data();
    void plainServer();
    void redirections_data();
    void redirections();
    void unreachableServer();
    void tls_data();
    void tls();
    void httpOneOverTls();
    void bodyStoredWhileArriving();
    void sinkRefusingBytes();
    void sha256WhileStreaming_data();
    void sha256WhileStreaming();
    void silentServer_data();
    void silentServer();
    void bodySizeLimit_data();
    void bodySizeLimit();
    void unusedBody_data();
    void unusedBody();

private:
    TestHttpServer *server = nullptr;
};

// Every case runs once into memory (agreements, manifest) and once through a
// file (components).
void TestDownloadSeries::initTestCase_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::addRow("memory") << false;
    QTest::addRow("file") << true;
}

void TestDownloadSeries::init()
{
    server = new TestHttpServer(this);
    QVERIFY(server->listenPlain());
}

void TestDownloadSeries::cleanup()
{
    delete server;
    server = nullptr;
}

void TestDownloadSeries::plainServer_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("body");

    const QByteArray text = QByteArrayLiteral("<html>agreement</html>");
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);

    QTest::addRow("200") << TestResponse::ok(text) << int(DownloadSeries::Succeeded) << text;
    QTest::addRow("zero bytes") << TestResponse::ok(QByteArray()) << int(DownloadSeries::Succeeded) << QByteArray();
    QTest::addRow("larger than the read buffer") << TestResponse::ok(big) << int(DownloadSeries::Succeeded) << big;
    const QByteArray longest = pattern(DownloadSeries::memoryBodyLimit);
    QTest::addRow("as long as the memory limit")
        << TestResponse::ok(longest) << int(DownloadSeries::Succeeded) << longest;
    TestResponse noLength = TestResponse::ok(big);
    noLength.framing = TestResponse::CloseDelimited;
    QTest::addRow("no length") << noLength << int(DownloadSeries::Succeeded) << big;
    TestResponse chunked = TestResponse::ok(big);
    chunked.framing = TestResponse::Chunked;
    QTest::addRow("chunked") << chunked << int(DownloadSeries::Succeeded) << big;
    TestResponse slow = TestResponse::ok(pattern(20000));
    slow.slowChunkSize = 1000;
    slow.slowIntervalMs = 5;
    QTest::addRow("slow") << slow << int(DownloadSeries::Succeeded) << pattern(20000);

    TestResponse cut = TestResponse::ok(big);
    cut.cutAfter = 1024 * 1024;
    QTest::addRow("cut short") << cut << int(DownloadSeries::NetworkFailed) << QByteArray();
    // Answer and close in one go: depending on timing the toolkit then reports
    // the short body as whole, so this row is fetched several times.
    TestResponse cutEarly = TestResponse::ok(big);
    cutEarly.cutAfter = 1000;
    QTest::addRow("cut short at once") << cutEarly << int(DownloadSeries::NetworkFailed) << QByteArray();
    TestResponse dropped;
    dropped.dropConnection = true;
    QTest::addRow("dropped") << dropped << int(DownloadSeries::NetworkFailed) << QByteArray();

    QTest::addRow("204") << TestResponse::withStatus(204) << int(DownloadSeries::Refused) << QByteArray();
    QTest::addRow("206") << TestResponse::withStatus(206, text) << int(DownloadSeries::Refused) << QByteArray();
    QTest::addRow("404") << TestResponse::withStatus(404, text) << int(DownloadSeries::Refused) << QByteArray();
    QTest::addRow("500") << TestResponse::withStatus(500, text) << int(DownloadSeries::Refused) << QByteArray();
}

void TestDownloadSeries::plainServer()
{
    QFETCH_GLOBAL(bool, toFile);
    QFETCH(TestResponse, response);
    QFETCH(int, outcome);
    QFETCH(QByteArray, body);

    server->setResponse(QStringLiteral("/repo/file"), response);
    const int attempts = response.cutAfter >= 0 ? 10 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Fetched fetched = fetch(server->url(QStringLiteral("/repo/file")), toFile);
        QVERIFY(fetched.outcome);
        QCOMPARE(int(*fetched.outcome), outcome);
        if (outcome == DownloadSeries::Succeeded)
            QCOMPARE(fetched.body, body);
    }
}

void TestDownloadSeries::redirections_data()
{
    QTest::addColumn<QList<QPair<QByteArray, QByteArray>>>("hops"); // path and its Location
    QTest::addColumn<int>("outcome");

    using Hops = QList<QPair<QByteArray, QByteArray>>;
    QTest::addRow("absolute") << Hops { { "/a", "http://127.0.0.1:%1/final" } } << int(DownloadSeries::Succeeded);
    QTest::addRow("relative") << Hops { { "/repo/a", "../final" } } << int(DownloadSeries::Succeeded);
    QTest::addRow("chain of two") << Hops { { "/a", "/b" }, { "/b", "http://127.0.0.1:%1/final" } }
                                  << int(DownloadSeries::Succeeded);
    Hops twenty;
    for (int i = 0; i < 19; ++i)
        twenty.append({ "/hop" + QByteArray::number(i), "/hop" + QByteArray::number(i + 1) });
    twenty.append(qMakePair(QByteArray("/hop19"), QByteArray("/final")));
    QTest::addRow("twenty") << twenty << int(DownloadSeries::Succeeded);
    Hops twentyOne = twenty;
    twentyOne.last().second = "/hop20";
    twentyOne.append(qMakePair(QByteArray("/hop20"), QByteArray("/final")));
    QTest::addRow("twenty-one") << twentyOne << int(DownloadSeries::Refused);
    QTest::addRow("loop") << Hops { { "/a", "/b" }, { "/b", "/a" } } << int(DownloadSeries::Refused);
    QTest::addRow("to a local file") << Hops { { "/a", "file:///etc/hostname" } } << int(DownloadSeries::Refused);
    QTest::addRow("to data") << Hops { { "/a", "data:,final" } } << int(DownloadSeries::Refused);
    QTest::addRow("to a resource") << Hops { { "/a", "qrc:/eula.html" } } << int(DownloadSeries::Refused);
    QTest::addRow("no location") << Hops { { "/a", "" } } << int(DownloadSeries::Refused);
}

void TestDownloadSeries::redirections()
{
    QFETCH_GLOBAL(bool, toFile);
    using Hops = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(Hops, hops);
    QFETCH(int, outcome);

    const QByteArray port = QByteArray::number(server->serverPort());
    for (const auto &hop : qAsConst(hops)) {
        TestResponse response = TestResponse::redirect(QByteArray(hop.second).replace("%1", port));
        if (hop.second.isEmpty())
            response.headers.clear();
        server->setResponse(QString::fromLatin1(hop.first), response);
    }
    server->setResponse(QStringLiteral("/final"), TestResponse::ok("final body"));

    const Fetched fetched = fetch(server->url(QString::fromLatin1(hops.first().first)), toFile);
    QVERIFY(fetched.outcome);
    QCOMPARE(int(*fetched.outcome), outcome);
    // The redirections' own bodies never reach the result.
    if (outcome == DownloadSeries::Succeeded)
        QCOMPARE(fetched.body, QByteArray("final body"));
    else
        QCOMPARE(server->requestCount(QStringLiteral("/final")), 0);
}

void TestDownloadSeries::unreachableServer()
{
    QFETCH_GLOBAL(bool, toFile);
    const QUrl url = server->url(QStringLiteral("/gone"));
    server->close();
    const Fetched fetched = fetch(url, toFile);
    QVERIFY(fetched.outcome);
    QCOMPARE(*fetched.outcome, DownloadSeries::NetworkFailed);
}

void TestDownloadSeries::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("location"); // of /start; empty: /start serves the body
    QTest::addColumn<int>("outcome");

    QTest::addRow("untrusted certificate") << false << QByteArray() << int(DownloadSeries::NetworkFailed);
    QTest::addRow("trusted certificate") << true << QByteArray() << int(DownloadSeries::Succeeded);
    QTest::addRow("relative step stays https") << true << QByteArray("/final") << int(DownloadSeries::Succeeded);
    QTest::addRow("https to http") << true << QByteArray("http://127.0.0.1:%1/final") << int(DownloadSeries::Refused);
    QTest::addRow("https, relative, then http") << true << QByteArray("/step") << int(DownloadSeries::Refused);
}

void TestDownloadSeries::tls()
{
    QFETCH_GLOBAL(bool, toFile);
    QFETCH(bool, trusted);
    QFETCH(QByteArray, location);
    QFETCH(int, outcome);

    TestHttpServer secure;
    QVERIFY(secure.listenTls(QFINDTESTDATA("data/loopback_tls.crt"), QFINDTESTDATA("data/loopback_tls.key")));
    const QByteArray plainPort = QByteArray::number(server->serverPort());
    server->setResponse(QStringLiteral("/final"), TestResponse::ok("plain body"));
    secure.setResponse(QStringLiteral("/final"), TestResponse::ok("secure body"));
    secure.setResponse(QStringLiteral("/step"), TestResponse::redirect("http://127.0.0.1:" + plainPort + "/final"));
    secure.setResponse(QStringLiteral("/start"),
                       location.isEmpty() ? TestResponse::ok("secure body")
                                          : TestResponse::redirect(QByteArray(location).replace("%1", plainPort)));

    FetchOptions options;
    options.trustLoopbackCertificate = trusted;
    const Fetched fetched = fetch(secure.url(QStringLiteral("/start")), toFile, options);

    QVERIFY(fetched.outcome);
    QCOMPARE(int(*fetched.outcome), outcome);
    if (outcome == DownloadSeries::Succeeded)
        QCOMPARE(fetched.body, QByteArray("secure body"));
    QCOMPARE(server->requestCount(QStringLiteral("/final")), 0);
}

// HTTP/1.1 only, Qt 5's default: a server that offers HTTP/2 first still gets
// an HTTP/1.1 request, where Qt 6 left to itself would speak HTTP/2.
void TestDownloadSeries::httpOneOverTls()
{
    QFETCH_GLOBAL(bool, toFile);
    TestHttpServer secure;
    QVERIFY(secure.listenTls(QFINDTESTDATA("data/loopback_tls.crt"), QFINDTESTDATA("data/loopback_tls.key")));
    secure.offerHttp2();
    secure.setResponse(QStringLiteral("/file"), TestResponse::ok("secure body"));

    FetchOptions options;
    options.trustLoopbackCertificate = true;
    const Fetched fetched = fetch(secure.url(QStringLiteral("/file")), toFile, options);

    QVERIFY(fetched.outcome);
    QCOMPARE(*fetched.outcome, DownloadSeries::Succeeded);
    QCOMPARE(fetched.body, QByteArray("secure body"));
    QCOMPARE(secure.requests().size(), 1);
    QCOMPARE(secure.requests().first().method, QByteArray("GET"));
    QVERIFY(secure.requests().first().tlsProtocol != QSslConfiguration::ALPNProtocolHTTP2);
}

// A body is stored as it arrives, not when the reply has ended: with the
// server holding back the rest, the file or memory already has the first part.
// That is what keeps a component out of memory and an endless body cut short.
void TestDownloadSeries::bodyStoredWhileArriving()
{
    QFETCH_GLOBAL(bool, toFile);
    // Under the memory limit, over the read buffer.
    const QByteArray body = pattern(3 * 1024 * 1024);
    TestResponse response = TestResponse::ok(body);
    response.holdAfter = 2 * 1024 * 1024;
    server->setResponse(QStringLiteral("/archive"), response);

    QNetworkAccessManager manager;
    QTemporaryFile file;
    QVERIFY(file.open());
    auto *series = new DownloadSeries(&manager, toFile ? &file : nullptr);
    std::optional<DownloadSeries::Outcome> outcome;
    connect(series, &DownloadSeries::ended, this, [&] { outcome = series->outcome(); });
    series->start(server->url(QStringLiteral("/archive")));

    // What was sent, less what the reply's buffer may still keep.
    const auto stored = [&] { return toFile ? QFileInfo(file.fileName()).size() : series->body().size(); };
    QTRY_VERIFY_WITH_TIMEOUT(stored() >= response.holdAfter - DownloadSeries::readBufferSize, longWaitMs);
    QVERIFY(!outcome);
    server->resume();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), longWaitMs);
    QCOMPARE(*outcome, DownloadSeries::Succeeded);
    file.seek(0);
    QCOMPARE(toFile ? file.readAll() : series->body(), body);
}

// A sink that cannot take the whole body fails the series instead of passing
// a short body on: a file opened read-only here, as a full disk would refuse
// the bytes; memory past its limit, where the longer body counts as broken.
void TestDownloadSeries::sinkRefusingBytes()
{
    QFETCH_GLOBAL(bool, toFile);
    const qint64 size = toFile ? 2 * 1024 * 1024 : DownloadSeries::memoryBodyLimit + 1;
    server->setResponse(QStringLiteral("/archive"), TestResponse::ok(pattern(size)));

    QTemporaryFile writable;
    QVERIFY(writable.open());
    QFile readOnly(writable.fileName());
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    QNetworkAccessManager manager;
    auto *series = new DownloadSeries(&manager, toFile ? &readOnly : nullptr);
    std::optional<DownloadSeries::Outcome> outcome;
    connect(series, &DownloadSeries::ended, this, [&] { outcome = series->outcome(); });
    series->start(server->url(QStringLiteral("/archive")));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), longWaitMs);
    QCOMPARE(*outcome, toFile ? DownloadSeries::StorageFailed : DownloadSeries::NetworkFailed);
    QVERIFY(series->body().size() <= DownloadSeries::memoryBodyLimit);
}

void TestDownloadSeries::sha256WhileStreaming_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<bool>("redirected"); // reached through a redirection with a body of its own

    // Over the read buffer, under the limit of bodies kept in memory.
    const QByteArray big = pattern(3 * 1024 * 1024 + 3);
    TestResponse chunked = TestResponse::ok(big);
    chunked.framing = TestResponse::Chunked;
    TestResponse slow = TestResponse::ok(pattern(20000));
    slow.slowChunkSize = 777;
    slow.slowIntervalMs = 5;
    QTest::addRow("larger than the read buffer") << TestResponse::ok(big) << false;
    QTest::addRow("chunked") << chunked << false;
    QTest::addRow("in small pieces") << slow << false;
    QTest::addRow("zero bytes") << TestResponse::ok(QByteArray()) << false;
    QTest::addRow("redirected") << TestResponse::ok(big) << true;
}

// The digest is that of the body the series delivered, computed as it passed.
void TestDownloadSeries::sha256WhileStreaming()
{
    QFETCH_GLOBAL(bool, toFile);
    QFETCH(TestResponse, response);
    QFETCH(bool, redirected);

    server->setResponse(QStringLiteral("/file"), response);
    server->setResponse(QStringLiteral("/moved"), TestResponse::redirect("/file"));
    FetchOptions options;
    options.sha256 = true;
    const QString path = redirected ? QStringLiteral("/moved") : QStringLiteral("/file");
    const Fetched fetched = fetch(server->url(path), toFile, options);
    QVERIFY(fetched.outcome);
    QCOMPARE(*fetched.outcome, DownloadSeries::Succeeded);
    QCOMPARE(fetched.body, response.body);
    QCOMPARE(fetched.sha256, QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex());
}

void TestDownloadSeries::silentServer_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("outcome");

    const QByteArray body = pattern(100000);
    QTest::addRow("silent before the headers")
        << TestResponse::silentBeforeHeaders() << int(DownloadSeries::NetworkFailed);
    QTest::addRow("silent in the middle of the body")
        << TestResponse::silentAfter(body, 50000) << int(DownloadSeries::NetworkFailed);
    // Twenty pieces 100 ms apart: six times the time-out in all, but never
    // silent for as long as the time-out, and 10,000 bytes a second.
    TestResponse slow = TestResponse::ok(pattern(20000));
    slow.slowChunkSize = 1000;
    slow.slowIntervalMs = 100;
    QTest::addRow("slow, above the rate") << slow << int(DownloadSeries::Succeeded);
    // Never silent for a window, but far below the rate.
    TestResponse trickle = TestResponse::ok(pattern(500));
    trickle.slowChunkSize = 20;
    trickle.slowIntervalMs = 100;
    QTest::addRow("trickle below the rate") << trickle << int(DownloadSeries::NetworkFailed);
}

// A transfer that receives nothing for the time-out, or less than the least
// progress in a window of it, fails like a dropped connection; one that moves
// more is never cut, however long it takes.
void TestDownloadSeries::silentServer()
{
    QFETCH_GLOBAL(bool, toFile);
    QFETCH(TestResponse, response);
    QFETCH(int, outcome);

    constexpr int timeoutMs = 350;
    server->setResponse(QStringLiteral("/file"), response);
    FetchOptions options;
    options.transferTimeoutMs = timeoutMs;
    // 2000 bytes a second.
    options.windowMs = timeoutMs;
    options.windowBytes = 700;
    QElapsedTimer elapsed;
    elapsed.start();
    const Fetched fetched = fetch(server->url(QStringLiteral("/file")), toFile, options);
    QVERIFY(fetched.outcome);
    QCOMPARE(int(*fetched.outcome), outcome);
    if (outcome == DownloadSeries::Succeeded) {
        QVERIFY2(elapsed.elapsed() > 3 * timeoutMs, "the slow body came too fast to test anything");
        QCOMPARE(fetched.body, pattern(20000));
    }
}

void TestDownloadSeries::bodySizeLimit_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("outcome");

    const QByteArray signedBytes = pattern(412);
    QTest::addRow("as long as the limit") << TestResponse::ok(signedBytes) << int(DownloadSeries::Succeeded);
    QTest::addRow("shorter") << TestResponse::ok(signedBytes.left(100)) << int(DownloadSeries::Succeeded);
    QTest::addRow("one byte more") << TestResponse::ok(signedBytes + 'x') << int(DownloadSeries::NetworkFailed);
    TestResponse noLength = TestResponse::ok(signedBytes + 'x');
    noLength.framing = TestResponse::CloseDelimited;
    QTest::addRow("one byte more, no length") << noLength << int(DownloadSeries::NetworkFailed);
    QTest::addRow("endless") << TestResponse::endlessBody(signedBytes) << int(DownloadSeries::NetworkFailed);
}

// A body never gets further than its limit into the file: an endless one
// fails at the first byte too many.
void TestDownloadSeries::bodySizeLimit()
{
    QFETCH_GLOBAL(bool, toFile);
    QFETCH(TestResponse, response);
    QFETCH(int, outcome);

    server->setResponse(QStringLiteral("/component"), response);
    FetchOptions options;
    options.bodyLimit = 412;
    const Fetched fetched = fetch(server->url(QStringLiteral("/component")), toFile, options);
    QVERIFY(fetched.outcome);
    QCOMPARE(int(*fetched.outcome), outcome);
    QVERIFY2(fetched.stored <= 412, qPrintable(QString::number(fetched.stored)));
    if (outcome == DownloadSeries::Succeeded)
        QCOMPARE(fetched.body, response.body);
}

void TestDownloadSeries::unusedBody_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<bool>("leastRate"); // 1000 bytes a second required, else no rate and no time-out
    QTest::addColumn<int>("outcome");
    // The most body bytes the server may have sent the unused reply by the
    // time the series ended; -1 for no bound (at full speed, the sockets'
    // buffers take megabytes before the client reads any).
    QTest::addColumn<qint64>("mostSent");

    // A hundred bytes every 20 ms: five times the least rate, for ever.
    const auto trickling = [](TestResponse response) {
        response.endless = true;
        response.body = pattern(100);
        response.slowChunkSize = 100;
        response.slowIntervalMs = 20;
        return response;
    };
    // Bytes thrown away are no progress: the first window (500 ms, about 25
    // pieces, as the server sends no more than one a turn of its timer) ends
    // the reply, long before the body reaches its limit.
    const qint64 cap = DownloadSeries::unusedBodyLimit;
    QTest::addRow("404, trickling") << trickling(TestResponse::withStatus(404)) << true << int(DownloadSeries::Refused)
                                    << cap;
    QTest::addRow("500, trickling") << trickling(TestResponse::withStatus(500)) << true << int(DownloadSeries::Refused)
                                    << cap;
    QTest::addRow("302, trickling") << trickling(TestResponse::redirect("/final")) << true
                                    << int(DownloadSeries::Succeeded) << cap;
    // Ten bytes every 100 ms: a refusal too slow for the rate is still a refusal.
    TestResponse slow = trickling(TestResponse::withStatus(404));
    slow.body = pattern(10);
    slow.slowIntervalMs = 100;
    QTest::addRow("404, below the rate") << slow << true << int(DownloadSeries::Refused) << cap;
    // With nothing else to stop it, the body is cut off at its own limit.
    const auto endless = [](TestResponse response) {
        response.endless = true;
        response.body = pattern(64 * 1024);
        return response;
    };
    QTest::addRow("404, at full speed, no rate")
        << endless(TestResponse::withStatus(404)) << false << int(DownloadSeries::Refused) << qint64(-1);
    QTest::addRow("302, at full speed, no rate")
        << endless(TestResponse::redirect("/final")) << false << int(DownloadSeries::Succeeded) << qint64(-1);
    // 4 KiB every 5 ms: the limit is passed at the third piece. The bound
    // leaves the client a quarter of a thousand pieces to read them; a limit
    // of megabytes would need four times as many.
    const auto pieces = [](TestResponse response) {
        response.endless = true;
        response.body = pattern(4096);
        response.slowChunkSize = 4096;
        response.slowIntervalMs = 5;
        return response;
    };
    QTest::addRow("404, in pieces, no rate")
        << pieces(TestResponse::withStatus(404)) << false << int(DownloadSeries::Refused) << qint64(1 << 20);
    QTest::addRow("302, in pieces, no rate")
        << pieces(TestResponse::redirect("/final")) << false << int(DownloadSeries::Succeeded) << qint64(1 << 20);
}

// The body of a refusal or a redirection is thrown away, so it moves the
// transfer no further: one that never ends is cut off, and the status decides.
// How far the server got says what cut it off.
void TestDownloadSeries::unusedBody()
{
    QFETCH_GLOBAL(bool, toFile);
    QFETCH(TestResponse, response);
    QFETCH(bool, leastRate);
    QFETCH(int, outcome);
    QFETCH(qint64, mostSent);

    const QByteArray text = pattern(1000, 3);
    server->setResponse(QStringLiteral("/file"), response);
    server->setResponse(QStringLiteral("/final"), TestResponse::ok(text));
    FetchOptions options;
    if (leastRate) {
        options.transferTimeoutMs = 500;
        options.windowMs = 500;
        options.windowBytes = 500;
    }
    const QString path = QStringLiteral("/file");
    if (mostSent >= 0)
        options.giveUpWhen = [&] { return server->bodyBytesSent(path) > mostSent; };
    const Fetched fetched = fetch(server->url(path), toFile, options);
    if (mostSent >= 0)
        QVERIFY2(server->bodyBytesSent(path) <= mostSent, qPrintable(QString::number(server->bodyBytesSent(path))));
    QVERIFY2(fetched.outcome, "the series never ended");
    QCOMPARE(int(*fetched.outcome), outcome);
    QCOMPARE(fetched.body, outcome == DownloadSeries::Succeeded ? text : QByteArray());
}

QTEST_GUILESS_MAIN(TestDownloadSeries)
#include "tst_downloadseries.moc"
