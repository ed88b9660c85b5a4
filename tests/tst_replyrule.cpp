/*
 * Checks decideReply, which turns the facts of one finished reply into a verdict and, for a
 * redirection, a target address. Two tables feed it: one varies the status, error and lengths
 * under a fixed request address, the other varies the status, the addresses and the history of the
 * redirect series. Both tests fill a ReplyFacts from one row and leave its other fields at their
 * defaults, so a changed default can change the results here. The tests themselves send no
 * request; their addresses are only parsed.
 */
#include "net/replyrule.h"

#include <QtTest>

// Table cells are stored by meta type, so the enum is declared as one before addColumn and QFETCH
// name it.
Q_DECLARE_METATYPE(ReplyVerdict)

class TestReplyRule : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first to fill the table, then its partner once for
    // each row. The suffix alone makes the pair, so both names have to change together.
    void verdict_data();
    void verdict();
    void redirection_data();
    void redirection();
};

void TestReplyRule::verdict_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<ReplyVerdict>("expected");

    // An announced length of -1 beside 0 received bytes is still Success, so -1 cannot be compared
    // like a real length such as the 5 further down.
    QTest::addRow("200") << 200 << QNetworkReply::NoError << qint64(-1) << qint64(0) << ReplyVerdict::Success;
    // file: and data: replies carry no status.
    QTest::addRow("no status, no error") << 0 << QNetworkReply::NoError << qint64(-1) << qint64(0)
                                         << ReplyVerdict::Success;
    // A status in the 200s is not enough: 204 and 206 are Refused even without an error.
    QTest::addRow("204") << 204 << QNetworkReply::NoError << qint64(-1) << qint64(0) << ReplyVerdict::Refused;
    QTest::addRow("206") << 206 << QNetworkReply::NoError << qint64(-1) << qint64(0) << ReplyVerdict::Refused;
    // The server did answer here, so 404 and 500 are Refused although an error is set as well; the
    // error alone would not tell them from a broken connection.
    QTest::addRow("404") << 404 << QNetworkReply::ContentNotFoundError << qint64(-1) << qint64(0)
                         << ReplyVerdict::Refused;
    QTest::addRow("500") << 500 << QNetworkReply::InternalServerError << qint64(-1) << qint64(0)
                         << ReplyVerdict::Refused;
    // With no status to go by, the kind of error decides: missing content is Refused, the failed
    // connections below are NetworkFailure.
    QTest::addRow("missing local file") << 0 << QNetworkReply::ContentNotFoundError << qint64(-1) << qint64(0)
                                        << ReplyVerdict::Refused;
    QTest::addRow("connection refused") << 0 << QNetworkReply::ConnectionRefusedError << qint64(-1) << qint64(0)
                                        << ReplyVerdict::NetworkFailure;
    QTest::addRow("host not found") << 0 << QNetworkReply::HostNotFoundError << qint64(-1) << qint64(0)
                                    << ReplyVerdict::NetworkFailure;
    QTest::addRow("dropped before the answer")
        << 0 << QNetworkReply::RemoteHostClosedError << qint64(-1) << qint64(0) << ReplyVerdict::NetworkFailure;
    // The status line arrived, then the connection closed before the announced length.
    QTest::addRow("200 cut short") << 200 << QNetworkReply::RemoteHostClosedError << qint64(-1) << qint64(0)
                                   << ReplyVerdict::NetworkFailure;
    // A 302 without a location is Refused in the other table, so NetworkFailure here shows that
    // the closed connection counts before the redirection does.
    QTest::addRow("302 cut short") << 302 << QNetworkReply::RemoteHostClosedError << qint64(-1) << qint64(0)
                                   << ReplyVerdict::NetworkFailure;
    QTest::addRow("200, whole length") << 200 << QNetworkReply::NoError << qint64(5) << qint64(5)
                                       << ReplyVerdict::Success;
    // Reported without error although the connection closed early.
    QTest::addRow("200, shorter than announced")
        << 200 << QNetworkReply::NoError << qint64(5) << qint64(4) << ReplyVerdict::NetworkFailure;
    // A difference in either direction fails: 4 of 5 bytes above, 6 of 5 here.
    QTest::addRow("200, longer than announced")
        << 200 << QNetworkReply::NoError << qint64(5) << qint64(6) << ReplyVerdict::NetworkFailure;
    QTest::addRow("200, zero bytes announced")
        << 200 << QNetworkReply::NoError << qint64(0) << qint64(0) << ReplyVerdict::Success;
    QTest::addRow("TLS") << 0 << QNetworkReply::SslHandshakeFailedError << qint64(-1) << qint64(0)
                         << ReplyVerdict::NetworkFailure;
    QTest::addRow("proxy credentials") << 0 << QNetworkReply::ProxyAuthenticationRequiredError << qint64(-1)
                                       << qint64(0) << ReplyVerdict::NetworkFailure;
    QTest::addRow("proxy refused") << 0 << QNetworkReply::ProxyConnectionRefusedError << qint64(-1) << qint64(0)
                                   << ReplyVerdict::NetworkFailure;
    QTest::addRow("unknown scheme") << 0 << QNetworkReply::ProtocolUnknownError << qint64(-1) << qint64(0)
                                    << ReplyVerdict::NetworkFailure;
    QTest::addRow("garbled answer") << 0 << QNetworkReply::ProtocolFailure << qint64(-1) << qint64(0)
                                    << ReplyVerdict::NetworkFailure;
}

void TestReplyRule::verdict()
{
    QFETCH(int, status);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(qint64, announced);
    QFETCH(qint64, received);
    QFETCH(ReplyVerdict, expected);

    ReplyFacts facts;
    facts.httpStatus = status;
    facts.error = error;
    facts.announcedLength = announced;
    facts.receivedLength = received;
    facts.requestUrl = QUrl(QStringLiteral("http://127.0.0.1/repo/meta.json"));
    QCOMPARE(decideReply(facts).verdict, expected);
}

void TestReplyRule::redirection_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("redirectsTaken");
    QTest::addColumn<bool>("seriesWasSecure");
    QTest::addColumn<QString>("target"); // empty: refused

    const QString plain = QStringLiteral("http://127.0.0.1:8080/repo/4.0.4/eula.html");
    const QString secure = QStringLiteral("https://127.0.0.1:8443/repo/4.0.4/eula.html");

    QTest::addRow("absolute") << 302 << plain << "http://127.0.0.2/other/eula.html" << 0 << false
                              << "http://127.0.0.2/other/eula.html";
    // 300 and 399 are the two ends of the range that is tested as a redirection.
    QTest::addRow("300 is a redirection") << 300 << plain << "http://127.0.0.2/a" << 0 << false << "http://127.0.0.2/a";
    QTest::addRow("399 is a redirection") << 399 << plain << "http://127.0.0.2/a" << 0 << false << "http://127.0.0.2/a";
    // A relative location replaces the last part of the request path, so eula.html gives way to
    // moved/eula.html below 4.0.4/. A leading slash replaces the whole path, and ../ drops 4.0.4/
    // too.
    QTest::addRow("relative to the folder")
        << 301 << plain << "moved/eula.html" << 0 << false << "http://127.0.0.1:8080/repo/4.0.4/moved/eula.html";
    QTest::addRow("relative to the host")
        << 307 << plain << "/mirror/eula.html" << 0 << false << "http://127.0.0.1:8080/mirror/eula.html";
    QTest::addRow("relative upwards") << 302 << plain << "../eula.html" << 0 << false
                                      << "http://127.0.0.1:8080/repo/eula.html";
    // Only the scheme comes from the request. The location brings its own host, so port 8443 is
    // gone from the target.
    QTest::addRow("scheme-relative") << 302 << secure << "//127.0.0.2/eula.html" << 0 << false
                                     << "https://127.0.0.2/eula.html";
    QTest::addRow("relative stays https")
        << 302 << secure << "eula2.html" << 0 << false << "https://127.0.0.1:8443/repo/4.0.4/eula2.html";
    QTest::addRow("http to https") << 302 << plain << "https://127.0.0.1:8443/eula.html" << 0 << false
                                   << "https://127.0.0.1:8443/eula.html";
    QTest::addRow("upper-case scheme") << 302 << plain << "HTTP://127.0.0.2/a" << 0 << false << "http://127.0.0.2/a";
    // With 19 redirections taken this one is the twentieth and is followed; with 20 taken, further
    // down, the next is refused.
    QTest::addRow("twentieth is followed") << 302 << plain << "/next" << 19 << false << "http://127.0.0.1:8080/next";

    // seriesWasSecure is false, so the https of the request itself has to forbid the step down to
    // http.
    QTest::addRow("https to http") << 302 << secure << "http://127.0.0.1:8080/eula.html" << 0 << false << "";
    // https, then a relative step on https, then plain http.
    QTest::addRow("https to http after a relative step") << 302 << "https://127.0.0.1:8443/step2"
                                                         << "http://127.0.0.1:8080/eula.html" << 2 << true << "";
    // This request is plain http; only the flag still tells that an earlier step used https.
    QTest::addRow("back to http after https") << 302 << plain << "http://127.0.0.2/a" << 1 << true << "";
    QTest::addRow("twenty-first is refused") << 302 << plain << "/next" << 20 << false << "";
    // These four rows leave http and https, and each is refused, so a server cannot redirect to a
    // local file or to inline data.
    QTest::addRow("file") << 302 << plain << "file:///etc/passwd" << 0 << false << "";
    QTest::addRow("data") << 302 << plain << "data:,echo%20owned" << 0 << false << "";
    QTest::addRow("qrc") << 302 << plain << "qrc:/eula.html" << 0 << false << "";
    QTest::addRow("ftp") << 302 << plain << "ftp://127.0.0.1/eula.html" << 0 << false << "";
    QTest::addRow("no location") << 302 << plain << "" << 0 << false << "";
}

void TestReplyRule::redirection()
{
    QFETCH(int, status);
    QFETCH(QString, request);
    QFETCH(QString, location);
    QFETCH(int, redirectsTaken);
    QFETCH(bool, seriesWasSecure);
    QFETCH(QString, target);

    ReplyFacts facts;
    facts.httpStatus = status;
    facts.requestUrl = QUrl(request);
    // The text is parsed as encoded bytes, the form a header has. An empty text gives an empty
    // QUrl, which is what the "no location" row hands over.
    facts.location = QUrl::fromEncoded(location.toUtf8());
    facts.redirectsTaken = redirectsTaken;
    facts.seriesWasSecure = seriesWasSecure;
    const ReplyDecision decision = decideReply(facts);

    if (target.isEmpty()) {
        QCOMPARE(decision.verdict, ReplyVerdict::Refused);
    } else {
        QCOMPARE(decision.verdict, ReplyVerdict::Redirect);
        QCOMPARE(decision.target, QUrl(target));
    }
}

// Runs under QCoreApplication, so no display is needed. The include below brings in the
// meta-object code of a Q_OBJECT class that is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestReplyRule)
#include "tst_replyrule.moc"
