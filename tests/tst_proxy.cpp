/*
 * Tests an installer wizard's proxy page in three steps: the check of the typed values, their
 * conversion into a QNetworkProxy, and whole walks through the wizard with and without a running
 * proxy service. State passes between steps through Qt's application proxy, which is process-wide,
 * so init() sets a known one before a test row and cleanup() takes it away. The wizard, its
 * repository server and the recorded messages live in one OnlineRoad that is rebuilt for the next
 * row. Tests that use the page must first walk to it with chooseOnlineInstallation(), then fill
 * it, then go on.
 */
#include "net/proxyform.h"
#include "support/bytepattern.h"
#include "support/onlineroad.h"
#include "support/proxyfields.h"
#include "support/proxyservice.h"
#include "support/testmain.h"
#include "support/widgets/childwidget.h"
#include "support/wizardwalk.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <memory>

// QTest::addColumn and QFETCH need a type known to Qt's meta-type system. The macro has to stand
// outside any namespace and ahead of the first use as a column type.
Q_DECLARE_METATYPE(ProxyCheck)
Q_DECLARE_METATYPE(ProxyService::Kind)

using namespace WizardWalk;

namespace {

// The message title that proxyPage() expects when the wizard refuses to leave the page.
const QString missingValue = QStringLiteral("Missing required value");

// The values typed on the proxy page; type is the item data of the type list.
struct PageValues
{
    bool enabled;
    QString user;
    QString password;
    QString address;
    int port;
    int type;
};

// Types the values into the page's widgets without leaving the page. A false return means that
// nothing was changed, since the checks come before the first setter.
bool fillProxyPage(InstallerWizard &wizard, const PageValues &values)
{
    const ProxyFields page(wizard);
    // isComplete() is asked first so that the type list is not touched when the page's widgets
    // were not found. findData() gives -1 for a type that the list does not offer.
    if (!page.isComplete() || page.type->findData(values.type) < 0)
        return false;
    // The remaining fields are filled even when this is off, which lets a row show that typed
    // values are ignored while the proxy is disabled.
    page.box->setChecked(values.enabled);
    page.user->setText(values.user);
    page.password->setText(values.password);
    page.address->setText(values.address);
    page.port->setValue(values.port);
    // The row holds item data, not a list position, so it is looked up again here. Passing the
    // number itself would tie the tests to the order of the list.
    page.type->setCurrentIndex(page.type->findData(values.type));
    return true;
}

// Starts the proxy, points the road's wizard at its repository by a host name
// that only the proxy resolves, and fills the proxy page for the proxy with
// user "alice" and the password. Empty when all went, otherwise what failed.
QString goThroughProxy(OnlineRoad &road, ProxyService &proxy, int type, const QString &password)
{
    // Failures are handed back as text because QVERIFY returns without a value and so cannot be
    // used in a function that returns a string. The caller puts the text into its own QVERIFY2.
    if (!proxy.start())
        return proxy.errorText();
    // Only the host is replaced. Scheme, port and path stay those of the local test server, so the
    // proxy still ends up there once it has resolved the name.
    QUrl base(road.repository.baseUrl());
    base.setHost(ProxyService::proxiedHostName());
    road.wizard.setRepositoryBaseUrl(base.toString());
    if (!chooseOnlineInstallation(road.wizard))
        return QStringLiteral("the proxy page was not reached");
    // The password may differ from the one the proxy was set up with. Filling the page does not
    // check it, so wrongCredentials() also gets an empty result here and meets the refusal later.
    if (!fillProxyPage(road.wizard,
                       { true, QStringLiteral("alice"), password, QStringLiteral("127.0.0.1"), proxy.port(), type }))
        return QStringLiteral("the proxy page's fields were not found");
    return QString();
}

} // namespace

class TestProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form_data();
    void form();
    void proxyDescription();
    void proxyPage_data();
    void proxyPage();
    void secondVisit_data();
    void secondVisit();
    void throughProxy_data();
    void throughProxy();
    void wrongCredentials_data();
    void wrongCredentials();

private:
    // Held by pointer so that init() can build a new one and cleanup() can destroy it at a chosen
    // moment.
    std::unique_ptr<OnlineRoad> road;
};

void TestProxy::init()
{
    // A proxy that an earlier page visit left in force (nothing listens there).
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.9"), 3128));
    road = std::make_unique<OnlineRoad>();
    QVERIFY(road->listening);
    // throughProxy() compares the downloaded files with these same bytes, so both places must
    // change together. The archive is 2097155 bytes long, three more than 2 MiB.
    road->repository.publish({ { QStringLiteral("binary"), { QStringLiteral("a.tbz2"), pattern(2 * 1024 * 1024 + 3) } },
                               { QStringLiteral("install"), { QStringLiteral("install.sh"), "#!/bin/bash\n" } } });
}

void TestProxy::cleanup()
{
    // The road goes first because the last check demands that no top-level widget is left over
    // from the row.
    road.reset();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestProxy::form_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("address");
    QTest::addColumn<ProxyCheck>("expected");

    QTest::addRow("off") << false << ""
                         << ""
                         << "" << ProxyCheck::KeepCurrent;
    // The same values as in the complete row below, with only the switch off: the switch alone
    // decides between KeepCurrent and Apply.
    QTest::addRow("off, values typed") << false << "u"
                                       << "p"
                                       << "127.0.0.1" << ProxyCheck::KeepCurrent;
    QTest::addRow("complete") << true << "u"
                              << "p"
                              << "127.0.0.1" << ProxyCheck::Apply;
    QTest::addRow("no user") << true << ""
                             << "p"
                             << "127.0.0.1" << ProxyCheck::MissingValue;
    QTest::addRow("no password") << true << "u"
                                 << ""
                                 << "127.0.0.1" << ProxyCheck::MissingValue;
    QTest::addRow("no address") << true << "u"
                                << "p"
                                << "" << ProxyCheck::MissingValue;
    // Nothing is trimmed: a blank is a value.
    QTest::addRow("blank user") << true << " "
                                << "p"
                                << "127.0.0.1" << ProxyCheck::Apply;
    QTest::addRow("address not checked") << true << "u"
                                         << "p"
                                         << "not an address" << ProxyCheck::Apply;
}

void TestProxy::form()
{
    QFETCH(bool, enabled);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, address);
    QFETCH(ProxyCheck, expected);

    // Port and type keep their defaults, so the expected results rest on the switch and the three
    // texts alone.
    ProxyForm values;
    values.enabled = enabled;
    values.user = user;
    values.password = password;
    values.address = address;
    QCOMPARE(checkProxyForm(values), expected);
}

void TestProxy::proxyDescription()
{
    // The user is a single blank and the password contains one, to show that the conversion passes
    // both on unchanged.
    ProxyForm values { true, QStringLiteral(" "),       QStringLiteral("pass word"), QStringLiteral("proxy.test"),
                       80,   QNetworkProxy::Socks5Proxy };
    const QNetworkProxy proxy = proxyFromForm(values);
    QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.test"));
    QCOMPARE(proxy.port(), quint16(80));
    QCOMPARE(proxy.user(), QStringLiteral(" "));
    QCOMPARE(proxy.password(), QStringLiteral("pass word"));
}

void TestProxy::proxyPage_data()
{
    // The type column is the item data to select, using the numbers of QNetworkProxy::ProxyType: 1
    // is SOCKS 5, 3 is HTTP, 4 is caching HTTP and 0 is the default proxy. The applied columns
    // describe the application proxy after leaving the page.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("appliedType");
    QTest::addColumn<QString>("appliedHost");
    QTest::addColumn<int>("appliedPort");

    // The proxy in force before: see init().
    QTest::addRow("unchecked keeps the proxy in force")
        << false << 3 << "p" << 8080 << false << int(QNetworkProxy::HttpProxy) << "127.0.0.9" << 3128;
    QTest::addRow("HTTP") << true << 3 << "p" << 8080 << false << int(QNetworkProxy::HttpProxy) << "127.0.0.1" << 8080;
    QTest::addRow("HTTP, caching") << true << 4 << "p" << 8080 << false << int(QNetworkProxy::HttpCachingProxy)
                                   << "127.0.0.1" << 8080;
    QTest::addRow("Socks 5, port left at 80")
        << true << 1 << "p" << 80 << false << int(QNetworkProxy::Socks5Proxy) << "127.0.0.1" << 80;
    // The toolkit installs "Autodetect" as no proxy at all: requests go out directly.
    QTest::addRow("Autodetect") << true << 0 << "p" << 8080 << false << int(QNetworkProxy::NoProxy) << "127.0.0.1"
                                << 8080;
    QTest::addRow("missing password") << true << 3 << "" << 8080 << true << int(QNetworkProxy::HttpProxy) << "127.0.0.9"
                                      << 3128;
}

void TestProxy::proxyPage()
{
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(bool, refused);
    QFETCH(int, appliedType);
    QFETCH(QString, appliedHost);
    QFETCH(int, appliedPort);

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(fillProxyPage(road->wizard,
                          { enabled, QStringLiteral("u"), password, QStringLiteral("127.0.0.1"), port, type }));
    road->wizard.next();

    const QNetworkProxy applied = QNetworkProxy::applicationProxy();
    QCOMPARE(int(applied.type()), appliedType);
    // Without a proxy, host and port mean nothing, so the values in the Autodetect row are not
    // compared.
    if (appliedType != QNetworkProxy::NoProxy) {
        QCOMPARE(applied.hostName(), appliedHost);
        QCOMPARE(int(applied.port()), appliedPort);
    }
    if (refused) {
        // Comparing the whole list also proves that the message appeared exactly once.
        QCOMPARE(road->answerer.titles, QStringList { missingValue });
        QCOMPARE(road->answerer.texts,
                 QStringList { QStringLiteral("One or more values specified for the proxy service "
                                              "is missing, please correct this or disable proxy "
                                              "service usage.") });
        QCOMPARE(road->wizard.currentId(), int(ProxyPage));
        // A refusal leaves the typed values on the page for the user to correct.
        QCOMPARE(ProxyFields(road->wizard).user->text(), QStringLiteral("u"));
    } else {
        QCOMPARE(road->answerer.titles, QStringList());
        QCOMPARE(road->wizard.currentId(), int(PreparingPage));
    }
}

void TestProxy::secondVisit_data()
{
    QTest::addColumn<bool>("enabledAgain");
    QTest::addColumn<int>("appliedType");
    QTest::addColumn<int>("appliedPort");

    // The second visit types port 1080 and SOCKS 5 in both rows. With the box off, HTTP and 3129
    // must remain: the first visit's proxy, not the one from init(), which has port 3128.
    QTest::addRow("unchecked keeps the first") << false << int(QNetworkProxy::HttpProxy) << 3129;
    QTest::addRow("another replaces it") << true << int(QNetworkProxy::Socks5Proxy) << 1080;
}

// Back from the preparing page to the proxy page, then Continue again.
void TestProxy::secondVisit()
{
    QFETCH(bool, enabledAgain);
    QFETCH(int, appliedType);
    QFETCH(int, appliedPort);

    QVERIFY(chooseOnlineInstallation(road->wizard));
    QVERIFY(fillProxyPage(road->wizard,
                          { true, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("127.0.0.1"), 3129,
                            QNetworkProxy::HttpProxy }));
    road->wizard.next();
    QCOMPARE(road->wizard.currentId(), int(PreparingPage));
    road->wizard.back();
    QCOMPARE(road->wizard.currentId(), int(ProxyPage));
    QVERIFY(fillProxyPage(road->wizard,
                          { enabledAgain, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("127.0.0.1"), 1080,
                            QNetworkProxy::Socks5Proxy }));
    road->wizard.next();
    QCOMPARE(int(QNetworkProxy::applicationProxy().type()), appliedType);
    QCOMPARE(int(QNetworkProxy::applicationProxy().port()), appliedPort);
}

void TestProxy::throughProxy_data()
{
    QTest::addColumn<ProxyService::Kind>("kind");
    QTest::addColumn<int>("type");

    QTest::addRow("tinyproxy, HTTP") << ProxyService::Tinyproxy << int(QNetworkProxy::HttpProxy);
    QTest::addRow("tinyproxy, HTTP caching") << ProxyService::Tinyproxy << int(QNetworkProxy::HttpCachingProxy);
    QTest::addRow("microsocks, SOCKS 5") << ProxyService::Microsocks << int(QNetworkProxy::Socks5Proxy);
}

// The whole online road through a real proxy, to a repository named by a host
// name that only the proxy can resolve.
void TestProxy::throughProxy()
{
    QFETCH(ProxyService::Kind, kind);
    QFETCH(int, type);

    QFile hosts(QStringLiteral("/etc/hosts"));
    QVERIFY(hosts.open(QIODevice::ReadOnly));
    // A precondition of the test: were the name listed here, this machine could resolve it without
    // the proxy, and the walk would prove less.
    QVERIFY(!hosts.readAll().contains(ProxyService::proxiedHostName().toLatin1()));

    ProxyService proxy(kind, QStringLiteral("alice"), QStringLiteral("s3cret"));
    const QString failure = goThroughProxy(*road, proxy, type, QStringLiteral("s3cret"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(leaveProxyPage(road->wizard));
    // This text shows that the agreement came from the server and not from the copy compiled into
    // the installer.
    QVERIFY(child<QTextEdit>(road->wizard, "eulaView")->toPlainText().contains(QLatin1String("Served EULA")));
    QVERIFY(agreeToEula(road->wizard));
    QVERIFY(commitVersion(road->wizard));
    QCOMPARE(road->answerer.titles, QStringList());

    QFile archive(road->wizard.componentFilePath(Component::Archive));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    QCOMPARE(archive.readAll(), pattern(2 * 1024 * 1024 + 3));
    QFile install(road->wizard.componentFilePath(Component::InstallScript));
    QVERIFY(install.open(QIODevice::ReadOnly));
    QCOMPARE(install.readAll(), QByteArray("#!/bin/bash\n"));

    // Every request reached the server from the proxy's own address.
    QCOMPARE(road->server.requests().size(), 5);
    for (const TestRequest &request : road->server.requests())
        QCOMPARE(request.peer, proxy.outgoingAddress());
    // Only an HTTP proxy sees request URLs; a SOCKS proxy just relays the connection. The logged
    // URL still has the host name in it, so the client passed the name on instead of resolving it.
    if (kind == ProxyService::Tinyproxy) {
        QVERIFY2(proxy.logText().contains(QStringLiteral("GET http://%1:%2/tessaline/repo/rvx/meta.json")
                                              .arg(ProxyService::proxiedHostName())
                                              .arg(road->server.serverPort())),
                 qPrintable(proxy.logText()));
    }
}

void TestProxy::wrongCredentials_data()
{
    QTest::addColumn<ProxyService::Kind>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    // tinyproxy refuses with an HTTP status, which fails the agreements;
    // a SOCKS refusal looks like an unreachable server, which leaves the
    // compiled-in agreements in place and fails the manifest.
    QTest::addRow("tinyproxy") << ProxyService::Tinyproxy << int(QNetworkProxy::HttpProxy)
                               << "Failed to download a required component. Please try an offline installer.";
    QTest::addRow("microsocks") << ProxyService::Microsocks << int(QNetworkProxy::Socks5Proxy)
                                << "Failed to download the package manifests. Please try again or contact technical "
                                   "support.";
}

void TestProxy::wrongCredentials()
{
    QFETCH(ProxyService::Kind, kind);
    QFETCH(int, type);
    QFETCH(QString, text);

    ProxyService proxy(kind, QStringLiteral("alice"), QStringLiteral("s3cret"));
    const QString failure = goThroughProxy(*road, proxy, type, QStringLiteral("wrong"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    road->wizard.next();
    // The two kinds part here. With tinyproxy the agreements fail and the wizard asks to quit;
    // with microsocks it reaches the agreement page, and the failure comes only after agreeing.
    QTRY_VERIFY_WITH_TIMEOUT(!road->quitRequested.isEmpty() || road->wizard.currentId() == EulaPage, longWaitMs);
    if (road->quitRequested.isEmpty()) {
        child<QCheckBox>(road->wizard, "eulaAgreeCheckBox")->setChecked(true);
        road->wizard.next();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!road->quitRequested.isEmpty(), longWaitMs);
    // Both agreement requests may fail, each with its message.
    QVERIFY(!road->answerer.titles.isEmpty());
    // Each failure must give one message and one request to quit, whether there was one or two of
    // them.
    QCOMPARE(road->answerer.titles.count(), road->quitRequested.count());
    for (int i = 0; i < road->answerer.titles.count(); ++i) {
        QCOMPARE(road->answerer.titles.at(i), QStringLiteral("Failed to download"));
        QCOMPARE(road->answerer.texts.at(i), text);
    }
    // The proxy turned the requests away itself, and the wizard did not fall back to a direct
    // connection that reached the server.
    QCOMPARE(road->server.requests().size(), 0);
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
INSTALLER_TEST_MAIN(TestProxy)
#include "tst_proxy.moc"
