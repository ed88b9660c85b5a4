#include "install/installationscript.h"
#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

Q_DECLARE_METATYPE(InstallationInputs)

namespace {

InstallationInputs fresh()
{
    InstallationInputs inputs;
    inputs.installScript = QStringLiteral("/p/install.sh");
    inputs.archive = QStringLiteral("/p/offline.tbz2");
    inputs.hash = QStringLiteral("0");
    inputs.metaDataFile = QStringLiteral("/p/offline.json");
    inputs.uninstallScript = QStringLiteral("/p/uninstall.sh");
    inputs.upgradeScript = QStringLiteral("/p/upgrade.sh");
    return inputs;
}

InstallationInputs existing(bool keep, bool withUpgrade, bool withUninstall)
{
    InstallationInputs inputs = fresh();
    inputs.existingInstallation = true;
    inputs.keepConfiguration = keep;
    if (!withUpgrade)
        inputs.upgradeScript.clear();
    if (!withUninstall)
        inputs.uninstallScript.clear();
    return inputs;
}

const QString mainCommand
    = QStringLiteral(R"("/p/install.sh" "/p/offline.tbz2" "0" "/p/offline.json" "/p/uninstall.sh")");
const QString mainWithoutUninstall
    = QStringLiteral(R"("/p/install.sh" "/p/offline.tbz2" "0" "/p/offline.json" "/dev/null")");

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestInstallationScript : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void scriptText();
    void bashReadsFieldsBack_data();
    void bashReadsFieldsBack();
    void shellRunsQuotedPath_data();
    void shellRunsQuotedPath();
};

void TestInstallationScript::commands_data()
{
    QTest::addColumn<InstallationInputs>("inputs");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("fresh machine") << fresh() << QStringList { mainCommand };
    QTest::addRow("erase, uninstall first")
        << existing(false, true, true) << QStringList { QStringLiteral(R"("/p/uninstall.sh")"), mainCommand };
    QTest::addRow("erase, no uninstall script") << existing(false, true, false) << QStringList { mainWithoutUninstall };
    QTest::addRow("keep, upgrade first") << existing(true, true, true)
                                         << QStringList { QStringLiteral(R"("/p/upgrade.sh")"), mainCommand };
    QTest::addRow("keep, no upgrade: uninstall first")
        << existing(true, false, true) << QStringList { QStringLiteral(R"("/p/uninstall.sh")"), mainCommand };
    QTest::addRow("keep, neither script") << existing(true, false, false) << QStringList { mainWithoutUninstall };

    InstallationInputs online = fresh();
    online.installScript = QStringLiteral("/tmp/i.XYZ");
    online.archive = QStringLiteral("/tmp/a.XYZ");
    online.hash = QString();
    online.metaDataFile.clear();
    online.uninstallScript.clear();
    QTest::addRow("empty hash, no meta data, no uninstall")
        << online << QStringList { QStringLiteral(R"("/tmp/i.XYZ" "/tmp/a.XYZ" "" "/dev/null" "/dev/null")") };

    InstallationInputs hostile = fresh();
    hostile.hash = QStringLiteral(R"($(reboot) `id` "q" \n %1)");
    hostile.archive = QStringLiteral("/p/%1 %2.tbz2");
    QTest::addRow("markup of the shell and placeholders")
        << hostile
        << QStringList { QStringLiteral(
               R"("/p/install.sh" "/p/%1 %2.tbz2" "\$(reboot) \`id\` \"q\" \\n %1" "/p/offline.json" "/p/uninstall.sh")") };
}

void TestInstallationScript::commands()
{
    QFETCH(InstallationInputs, inputs);
    QFETCH(QStringList, expected);
    QCOMPARE(installationCommands(inputs), expected);
}

void TestInstallationScript::scriptText()
{
    const QString log = QStringLiteral("/tmp/tessaline-run.Ab12Cd/.tessaline_installer.4711");
    QCOMPARE(installationScriptText({ QStringLiteral(R"("/a")") }, log),
             QByteArray("#!/bin/bash\n"
                        "\"/a\" > \"/tmp/tessaline-run.Ab12Cd/.tessaline_installer.4711\" 2>&1\n"));
    QCOMPARE(installationScriptText({ QStringLiteral(R"("/u")"), QStringLiteral(R"("/a" "b")") }, log),
             QByteArray("#!/bin/bash\n"
                        "\"/u\" > \"/tmp/tessaline-run.Ab12Cd/.tessaline_installer.4711\" 2>&1\n"
                        "\"/a\" \"b\" >> \"/tmp/tessaline-run.Ab12Cd/.tessaline_installer.4711\" 2>&1\n"));
}

void TestInstallationScript::bashReadsFieldsBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addRow("plain path") << QStringLiteral("/Applications/Tessaline Installer.app/offline.tbz2");
    QTest::addRow("double quotes") << QStringLiteral(R"(a"b"")");
    QTest::addRow("command substitution") << QStringLiteral("$(touch pwned)${HOME}$HOME");
    QTest::addRow("backquotes") << QStringLiteral("`touch pwned`");
    QTest::addRow("backslashes") << QStringLiteral(R"(\ \\ \" \$ \n\)");
    QTest::addRow("single quotes and history") << QStringLiteral("it's !! !$");
    QTest::addRow("placeholders") << QStringLiteral("%1 %2 %%1");
    QTest::addRow("line feed and tab") << QStringLiteral("a\nb\tc");
    QTest::addRow("globs and operators") << QStringLiteral("* ? [a] ; | & > < ~");
    QTest::addRow("non-ASCII") << QStringLiteral("Größe «aevt» 日本");
    QTest::addRow("empty") << QString();
    // No argument can hold one; bash would refuse a script with one in its
    // second line as a binary file.
    QTest::addRow("zero bytes") << QString::fromUtf8("a\0b\0", 4);
}

// The written script, run by a real bash against a stub that records its
// arguments, must hand every field over byte for byte and expand nothing.
void TestInstallationScript::bashReadsFieldsBack()
{
    QFETCH(QString, field);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stub = dir.filePath(QStringLiteral("install.sh"));
    QVERIFY(writeExecutable(stub, "#!/bin/bash\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/args\"\n"));

    InstallationInputs inputs = fresh();
    inputs.installScript = stub;
    inputs.archive = field;
    inputs.hash = field;
    // The raw log lies below the user's temporary folder, whatever its name.
    const QString log = dir.filePath(QStringLiteral("raw $(touch pwned) `touch pwned` \"log\""));
    const QString script = dir.filePath(QStringLiteral("script.sh"));
    QVERIFY(writeExecutable(script, installationScriptText(installationCommands(inputs), log)));

    QProcess bash;
    bash.setWorkingDirectory(dir.path());
    bash.start(QStringLiteral("/bin/bash"), { script });
    QVERIFY(bash.waitForFinished());
    QCOMPARE(bash.exitCode(), 0);

    QFile args(dir.filePath(QStringLiteral("args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QByteArray f = field.toLocal8Bit();
    f.replace(QByteArray(1, '\0'), QByteArray());
    QCOMPARE(args.readAll(),
             f + '\0' + f + '\0' + QByteArray("/p/offline.json") + '\0' + QByteArray("/p/uninstall.sh") + '\0');
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(QFileInfo::exists(log));
}

void TestInstallationScript::shellRunsQuotedPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("blank") << QStringLiteral("my script");
    QTest::addRow("single quote") << QStringLiteral("it's");
    QTest::addRow("double quote and dollar") << QStringLiteral(R"x(a"$(touch pwned)")x");
    QTest::addRow("backslash and backquote") << QStringLiteral("a\\`b`");
}

// The privileged runner hands the script's path to /bin/sh -c.
void TestInstallationScript::shellRunsQuotedPath()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(writeExecutable(path, "#!/bin/bash\necho ran\n"));

    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    sh.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), singleQuotedForShell(path) });
    QVERIFY(sh.waitForFinished());
    QCOMPARE(sh.readAllStandardOutput(), QByteArray("ran\n"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

INSTALLER_TEST_MAIN(TestInstallationScript)
#include "tst_installationscript.moc"
