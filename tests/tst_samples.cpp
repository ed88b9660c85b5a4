// The sample product's scripts, run by bash as the installer's script would
// run them, but inside a temporary root of their own.
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Run
{
    int exitCode = -1;
    QString log;
};

class SampleRoot
{
public:
    QString path(const QString &relative) const { return root.filePath(relative); }
    QString productFile(const QString &relative) const
    {
        return path(QStringLiteral("opt/tessaline-sample/") + relative);
    }
    QString recordFile() const
    {
        return path(QStringLiteral("Library/Preferences/net.corvalis.installer.tessaline.se.json"));
    }

    // Runs samples/payload/<script> with the arguments, as the installer's
    // script does: standard error joins the output.
    Run run(const QString &script, const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESSALINE_SAMPLE_ROOT"), root.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/bin/bash"),
                      QStringList { QStringLiteral(SAMPLE_PAYLOAD_DIR "/") + script } + arguments);
        Run result;
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitCode();
        result.log = QString::fromLocal8Bit(process.readAll());
        return result;
    }

private:
    QTemporaryDir root;
};

QString archivePath()
{
    return QStringLiteral(SAMPLE_ARCHIVE);
}

QString archiveDigest()
{
    QFile archive(archivePath());
    if (!archive.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(archive.readAll(), QCryptographicHash::Sha256).toHex());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList installArguments(const QString &hash)
{
    return { archivePath(), hash, QStringLiteral(SAMPLE_PAYLOAD_DIR "/offline.json"), QStringLiteral("/dev/null") };
}

} // namespace

class TestSamples : public QObject
{
    Q_OBJECT

private slots:
    void install_data();
    void install();
    void upgradeKeepsTheConfiguration();
    void uninstallRemovesEverything();
};

void TestSamples::install_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("reason"); // a line the log must hold

    const QString digest = archiveDigest();
    QTest::addRow("matching digest") << installArguments(digest) << true << QStringLiteral("SHA-256 digest matches.");
    QTest::addRow("upper-case digest") << installArguments(digest.toUpper()) << true
                                       << QStringLiteral("SHA-256 digest matches.");
    QTest::addRow("offline hash 0") << installArguments(QStringLiteral("0")) << true
                                    << QStringLiteral("No SHA-256 digest given (0): the archive is not checked.");
    QString wrong = digest;
    wrong[0] = wrong.at(0) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::addRow("digest mismatch") << installArguments(wrong) << false << QStringLiteral("does not match ") + wrong;
    QStringList missing = installArguments(QStringLiteral("0"));
    missing[0] = QStringLiteral("/nonexistent/offline.tbz2");
    QTest::addRow("missing archive") << missing << false
                                     << QStringLiteral("The archive /nonexistent/offline.tbz2 is missing");
    QStringList noMeta = installArguments(QStringLiteral("0"));
    noMeta[2] = QStringLiteral("/nonexistent/meta.json");
    QTest::addRow("missing meta data") << noMeta << false
                                       << QStringLiteral("The package meta data file /nonexistent/meta.json");
    QTest::addRow("too few arguments") << QStringList { archivePath() } << false
                                       << QStringLiteral("Expected 4 arguments");
}

void TestSamples::install()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, finished);
    QFETCH(QString, reason);

    QVERIFY(!archiveDigest().isEmpty());
    SampleRoot root;
    const Run run = root.run(QStringLiteral("install.sh"), arguments);
    QVERIFY2(run.log.contains(reason), qPrintable(run.log));
    // The marker is the log's last text, as the installer's monitor expects.
    QVERIFY2(run.log.endsWith(finished ? QLatin1String("*** FINISHED ***\n") : QLatin1String("*** ABORTED ***\n")),
             qPrintable(run.log));
    QCOMPARE(run.exitCode, finished ? 0 : 1);
    QCOMPARE(QFile::exists(root.recordFile()), finished);
    if (finished) {
        QCOMPARE(contents(root.productFile(QStringLiteral("etc/tessaline.conf"))),
                 contents(QStringLiteral(SAMPLE_PAYLOAD_DIR "/product/etc/tessaline.conf")));
        QVERIFY(QFileInfo(root.productFile(QStringLiteral("bin/tessaline-hello"))).isExecutable());
        QCOMPARE(contents(root.productFile(QStringLiteral("package.json"))),
                 contents(QStringLiteral(SAMPLE_PAYLOAD_DIR "/offline.json")));
    }
}

void TestSamples::upgradeKeepsTheConfiguration()
{
    SampleRoot root;
    QCOMPARE(root.run(QStringLiteral("install.sh"), installArguments(QStringLiteral("0"))).exitCode, 0);
    const QString config = root.productFile(QStringLiteral("etc/tessaline.conf"));
    QFile edited(config);
    QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("listen_port = 7000\n");
    edited.close();
    QVERIFY(QFile::remove(root.productFile(QStringLiteral("share/README"))));

    QCOMPARE(root.run(QStringLiteral("upgrade.sh"), {}).exitCode, 0);
    QVERIFY(!QFile::exists(root.productFile(QStringLiteral("bin/tessaline-hello"))));
    const Run again = root.run(QStringLiteral("install.sh"), installArguments(QStringLiteral("0")));
    QVERIFY2(again.log.endsWith(QLatin1String("*** FINISHED ***\n")), qPrintable(again.log));

    QCOMPARE(contents(config), QByteArray("listen_port = 7000\n"));
    QVERIFY(QFile::exists(root.productFile(QStringLiteral("share/README"))));
    QVERIFY(QFile::exists(root.productFile(QStringLiteral("bin/tessaline-hello"))));
}

void TestSamples::uninstallRemovesEverything()
{
    SampleRoot root;
    QStringList arguments = installArguments(QStringLiteral("0"));
    arguments[3] = QStringLiteral(SAMPLE_PAYLOAD_DIR "/uninstall.sh");
    QCOMPARE(root.run(QStringLiteral("install.sh"), arguments).exitCode, 0);
    QVERIFY(QFile::exists(root.productFile(QStringLiteral("uninstall.sh"))));
    QVERIFY(QFile::exists(root.recordFile()));

    const Run run = root.run(QStringLiteral("uninstall.sh"), {});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!QFile::exists(root.recordFile()));
    QVERIFY(!QFileInfo::exists(root.path(QStringLiteral("opt/tessaline-sample"))));
    // Only the sample's own folders are touched.
    QVERIFY(QFileInfo(root.path(QStringLiteral("opt"))).isDir());
}

INSTALLER_TEST_MAIN(TestSamples)
#include "tst_samples.moc"
