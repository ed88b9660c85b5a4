#include "net/proxyform.h"
#include "support/modalanswerer.h"
#include "support/onlinewalk.h"
#include "support/proxyservice.h"
#include "support/testmain.h"
#include "support/testrepository.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <memory>

Q_DECLARE_METATYPE(ProxyCheck)
Q_DECLARE_METATYPE(ProxyService::Kind)

using namespace OnlineWalk;

namespace {

const QString missingValue = QStringLiteral("Missing required value");

// The values typed on the proxy page; type is the item data of the type list.
struct PageValues {
    bool enabled;
    QString user;
    QString password;
    QString address;
    int port;
    int type;
};

bool fillProxyPage(InstallerWizard &wizard, const PageValues &values)
{
    auto *box = wizard.findChild<QGroupBox *>(QStringLiteral("proxyGroupBox"));
    auto *types = wizard.findChild<QComboBox *>(QStringLiteral("proxyTypeComboBox"));
    if (!box || !types || types->findData(values.type) < 0)
        return false;
    box->setChecked(values.enabled);
    wizard.findChild<QLineEdit *>(QStringLiteral("proxyUserEdit"))->setText(values.user);
    wizard.findChild<QLineEdit *>(QStringLiteral("proxyPasswordEdit"))->setText(values.password);
    wizard.findChild<QLineEdit *>(QStringLiteral("proxyAddressEdit"))->setText(values.address);
    wizard.findChild<QSpinBox *>(QStringLiteral("proxyPortSpinBox"))->setValue(values.port);
    types->setCurrentIndex(types->findData(values.type));
    return true;
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 1021) & 0xff);
    return bytes;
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
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<TestRepository> repository;
    std::unique_ptr<InstallerWizard> wizard;
    std::unique_ptr<QSignalSpy> quitRequested;
    std::unique_ptr<ModalAnswerer> answerer;
};

void TestProxy::init()
{
    // A proxy that an earlier page visit left in force (nothing listens there).
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.9"), 3128));
    server = std::make_unique<TestHttpServer>();
    QVERIFY(server->listenPlain());
    repository = std::make_unique<TestRepository>(*server);
    repository->publish({ { QStringLiteral("binary"), { QStringLiteral("a.tbz2"), pattern(2 * 1024 * 1024 + 3) } },
        { QStringLiteral("install"), { QStringLiteral("install.sh"), "#!/bin/bash\n" } } });
    wizard = std::make_unique<InstallerWizard>(onlineOnlyStartup());
    wizard->setRepositoryBaseUrl(repository->baseUrl());
    quitRequested = std::make_unique<QSignalSpy>(wizard.get(), &InstallerWizard::quitRequested);
    answerer = std::make_unique<ModalAnswerer>();
}

void TestProxy::cleanup()
{
    answerer.reset();
    quitRequested.reset();
    wizard.reset();
    repository.reset();
    server.reset();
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

    ProxyForm values;
    values.enabled = enabled;
    values.user = user;
    values.password = password;
    values.address = address;
    QCOMPARE(checkProxyForm(values), expected);
}

void TestProxy::proxyDescription()
{
    ProxyForm values { true, QStringLiteral(" "), QStringLiteral("pass word"), QStringLiteral("proxy.test"), 80,
        QNetworkProxy::Socks5Proxy };
    const QNetworkProxy proxy = proxyFromForm(values);
    QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.test"));
    QCOMPARE(proxy.port(), quint16(80));
    QCOMPARE(proxy.user(), QStringLiteral(" "));
    QCOMPARE(proxy.password(), QStringLiteral("pass word"));
}

void TestProxy::proxyPage_data()
{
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

    QVERIFY(chooseOnlineInstallation(*wizard));
    QVERIFY(
        fillProxyPage(*wizard, { enabled, QStringLiteral("u"), password, QStringLiteral("127.0.0.1"), port, type }));
    wizard->next();

    const QNetworkProxy applied = QNetworkProxy::applicationProxy();
    QCOMPARE(int(applied.type()), appliedType);
    if (appliedType != QNetworkProxy::NoProxy) {
        QCOMPARE(applied.hostName(), appliedHost);
        QCOMPARE(int(applied.port()), appliedPort);
    }
    if (refused) {
        QCOMPARE(answerer->titles, QStringList { missingValue });
        QCOMPARE(answerer->texts,
            QStringList { QStringLiteral("One or more values specified for the proxy service "
                                         "is missing, please correct this or disable proxy "
                                         "service usage.") });
        QCOMPARE(wizard->currentId(), int(ProxyPage));
        QCOMPARE(wizard->findChild<QLineEdit *>(QStringLiteral("proxyUserEdit"))->text(), QStringLiteral("u"));
    } else {
        QCOMPARE(answerer->titles, QStringList());
        QCOMPARE(wizard->currentId(), int(PreparingPage));
    }
}

void TestProxy::secondVisit_data()
{
    QTest::addColumn<bool>("enabledAgain");
    QTest::addColumn<int>("appliedType");
    QTest::addColumn<int>("appliedPort");

    QTest::addRow("unchecked keeps the first") << false << int(QNetworkProxy::HttpProxy) << 3129;
    QTest::addRow("another replaces it") << true << int(QNetworkProxy::Socks5Proxy) << 1080;
}

// Back from the preparing page to the proxy page, then Continue again.
void TestProxy::secondVisit()
{
    QFETCH(bool, enabledAgain);
    QFETCH(int, appliedType);
    QFETCH(int, appliedPort);

    QVERIFY(chooseOnlineInstallation(*wizard));
    QVERIFY(fillProxyPage(*wizard,
        { true, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("127.0.0.1"), 3129,
            QNetworkProxy::HttpProxy }));
    wizard->next();
    QCOMPARE(wizard->currentId(), int(PreparingPage));
    wizard->back();
    QCOMPARE(wizard->currentId(), int(ProxyPage));
    QVERIFY(fillProxyPage(*wizard,
        { enabledAgain, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("127.0.0.1"), 1080,
            QNetworkProxy::Socks5Proxy }));
    wizard->next();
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
    QVERIFY(!hosts.readAll().contains(ProxyService::proxiedHostName().toLatin1()));

    ProxyService proxy(kind, QStringLiteral("alice"), QStringLiteral("s3cret"));
    QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    QUrl base(repository->baseUrl());
    base.setHost(ProxyService::proxiedHostName());
    wizard->setRepositoryBaseUrl(base.toString());

    QVERIFY(chooseOnlineInstallation(*wizard));
    QVERIFY(fillProxyPage(*wizard,
        { true, QStringLiteral("alice"), QStringLiteral("s3cret"), QStringLiteral("127.0.0.1"), proxy.port(), type }));
    QVERIFY(leaveProxyPage(*wizard));
    QVERIFY(wizard->findChild<QTextEdit *>(QStringLiteral("eulaView"))
                ->toPlainText()
                .contains(QLatin1String("Served EULA")));
    QVERIFY(agreeToEula(*wizard));
    QVERIFY(commitVersion(*wizard));
    QCOMPARE(answerer->titles, QStringList());

    QFile archive(wizard->componentFilePath(0));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    QCOMPARE(archive.readAll(), pattern(2 * 1024 * 1024 + 3));
    QFile install(wizard->componentFilePath(1));
    QVERIFY(install.open(QIODevice::ReadOnly));
    QCOMPARE(install.readAll(), QByteArray("#!/bin/bash\n"));

    // Every request reached the server from the proxy's own address.
    QCOMPARE(server->requests().size(), 5);
    for (const TestRequest &request : server->requests())
        QCOMPARE(request.peer, proxy.outgoingAddress());
    if (kind == ProxyService::Tinyproxy) {
        QVERIFY2(proxy.logText().contains(QStringLiteral("GET http://%1:%2/tessaline/repo/rvx/meta.json")
                                              .arg(ProxyService::proxiedHostName())
                                              .arg(server->serverPort())),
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
    QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    QUrl base(repository->baseUrl());
    base.setHost(ProxyService::proxiedHostName());
    wizard->setRepositoryBaseUrl(base.toString());

    QVERIFY(chooseOnlineInstallation(*wizard));
    QVERIFY(fillProxyPage(*wizard,
        { true, QStringLiteral("alice"), QStringLiteral("wrong"), QStringLiteral("127.0.0.1"), proxy.port(), type }));
    wizard->next();
    QTRY_VERIFY(!quitRequested->isEmpty() || wizard->currentId() == EulaPage);
    if (quitRequested->isEmpty()) {
        wizard->findChild<QCheckBox *>(QStringLiteral("eulaAgreeCheckBox"))->setChecked(true);
        wizard->next();
    }
    QTRY_VERIFY(!quitRequested->isEmpty());
    // Both agreement requests may fail, each with its message.
    QVERIFY(!answerer->titles.isEmpty());
    QCOMPARE(answerer->titles.count(), quitRequested->count());
    for (int i = 0; i < answerer->titles.count(); ++i) {
        QCOMPARE(answerer->titles.at(i), QStringLiteral("Failed to download"));
        QCOMPARE(answerer->texts.at(i), text);
    }
    QCOMPARE(server->requests().size(), 0);
}

INSTALLER_TEST_MAIN(TestProxy)
#include "tst_proxy.moc"
