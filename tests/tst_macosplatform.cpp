#include "common/toolkitcompat.h"
#include "platform/macos/osascript.h"
#include "platform/macos/packagetype.h"

#include <QtTest>

#include <optional>

namespace {

// The text of the AppleScript string literal that opens at `from` (a double
// quote), read as the script compiler reads it, and where the literal ends;
// nothing when it never closes or holds an escape AppleScript does not know.
struct StringLiteral
{
    QString text;
    int end = 0; // just past the closing quote
};

std::optional<StringLiteral> readStringLiteral(const QString &script, int from)
{
    if (script.mid(from, 1) != QLatin1String("\""))
        return std::nullopt;
    StringLiteral literal;
    for (int i = from + 1; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (c == QLatin1Char('"')) {
            literal.end = i + 1;
            return literal;
        }
        if (c != QLatin1Char('\\')) {
            literal.text += c;
            continue;
        }
        if (++i == script.size())
            return std::nullopt;
        switch (script.at(i).unicode()) {
        case '"':
        case '\\':
            literal.text += script.at(i);
            break;
        case 'n':
            literal.text += QLatin1Char('\n');
            break;
        case 'r':
            literal.text += QLatin1Char('\r');
            break;
        case 't':
            literal.text += QLatin1Char('\t');
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

class TestMacosPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void administratorScript_data();
    void administratorScript();
    void osascriptArguments_data();
    void osascriptArguments();
    void restartScriptBytes();
    void refusalStatus_data();
    void refusalStatus();
    void applicationPackageType_data();
    void applicationPackageType();

private:
    QByteArray machineCodec;
};

// On macOS Qt's local 8-bit encoding is UTF-8 whatever the locale, and so it
// is with Qt 6 on every Unix; elsewhere Qt 5 follows the locale, and a machine
// set to ISO-8859-1, say, would make each guillemet one byte. The bytes checked here are those osascript gets on a Mac.
void TestMacosPlatform::initTestCase()
{
    machineCodec = localEncodingName();
    QVERIFY(useLocalEncoding("UTF-8"));
}

void TestMacosPlatform::cleanupTestCase()
{
    QVERIFY(useLocalEncoding(machineCodec));
}

void TestMacosPlatform::administratorScript_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("script");

    QTest::addRow("quoted path") << QStringLiteral("'/tmp/run/installation.sh'")
                                 << QStringLiteral("do shell script \"'/tmp/run/installation.sh'\" "
                                                   "with administrator privileges");
    // A single quote inside a path, as the shell quoting writes it: '\''.
    QTest::addRow("single quote") << QStringLiteral("'/tmp/it'\\''s/installation.sh'")
                                  << QStringLiteral("do shell script \"'/tmp/it'\\\\''s/installation.sh'\" "
                                                    "with administrator privileges");
    QTest::addRow("double quotes") << QStringLiteral("echo \"a b\"")
                                   << QStringLiteral("do shell script \"echo \\\"a b\\\"\" "
                                                     "with administrator privileges");
    // Escaped as two characters each, not read by AppleScript as a line break.
    QTest::addRow("backslash n") << QStringLiteral("printf 'a\\nb'")
                                 << QStringLiteral("do shell script \"printf 'a\\\\nb'\" "
                                                   "with administrator privileges");
    // The backslash doubled once, the quote escaped once: \" becomes \\\".
    QTest::addRow("backslash before a quote") << QStringLiteral("echo \\\"")
                                              << QStringLiteral("do shell script \"echo \\\\\\\"\" "
                                                                "with administrator privileges");
    QTest::addRow("trailing backslash") << QStringLiteral("echo a\\")
                                        << QStringLiteral("do shell script \"echo a\\\\\" "
                                                          "with administrator privileges");
    // An AppleScript string may hold a line break as it is.
    QTest::addRow("newline") << QStringLiteral("echo a\necho b")
                             << QStringLiteral("do shell script \"echo a\necho b\" with administrator privileges");
    QTest::addRow("non-ASCII") << QStringLiteral("'/Users/zo\u00eb/Install \u00fc\u00e9.sh'")
                               << QStringLiteral("do shell script \"'/Users/zo\u00eb/Install \u00fc\u00e9.sh'\" "
                                                 "with administrator privileges");
    // Someone who names the path would end the string and run a script of
    // their own, without the prompt's consent being for it.
    QTest::addRow("string ended early") << QStringLiteral("'/tmp/x\" & (do shell script \"id\") & \"'")
                                        << QStringLiteral(
                                               "do shell script \"'/tmp/x\\\" & (do shell script \\\"id\\\") & \\\"'\" "
                                               "with administrator privileges");
    // Put in once: the command is not searched for placeholders again.
    QTest::addRow("placeholders") << QStringLiteral("'/tmp/%1 %2/installation.sh'")
                                  << QStringLiteral("do shell script \"'/tmp/%1 %2/installation.sh'\" "
                                                    "with administrator privileges");
    QTest::addRow("empty") << QString() << QStringLiteral("do shell script \"\" with administrator privileges");
}

void TestMacosPlatform::administratorScript()
{
    QFETCH(QString, command);
    QFETCH(QString, script);

    const QString made = administratorShellScript(command);
    QCOMPARE(made, script);
    // Read back as AppleScript reads it: one string, holding the command as it
    // was, and nothing after it but the privileges.
    const QString opening = QStringLiteral("do shell script ");
    QVERIFY(made.startsWith(opening));
    const std::optional<StringLiteral> literal = readStringLiteral(made, opening.size());
    QVERIFY(literal);
    QCOMPARE(literal->text, command);
    QCOMPARE(made.mid(literal->end), QStringLiteral(" with administrator privileges"));
}

void TestMacosPlatform::osascriptArguments_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::addRow("privileged run") << osascriptRunArguments(QStringLiteral("'/tmp/run dir/installation.sh'"))
                                    << QByteArrayList { "/usr/bin/osascript", "-e",
                                                        "do shell script \"'/tmp/run dir/installation.sh'\" "
                                                        "with administrator privileges" };
    QTest::addRow("privileged run, non-ASCII")
        << osascriptRunArguments(QStringLiteral("'/Users/zo\u00eb/i.sh'"))
        << QByteArrayList { "/usr/bin/osascript", "-e",
                            "do shell script \"'/Users/zo\xc3\xab/i.sh'\" with administrator privileges" };
    QTest::addRow("restart") << osascriptRestartArguments()
                             << QByteArrayList { "/usr/bin/osascript", "-e", loginWindowRestartScript() };
}

void TestMacosPlatform::osascriptArguments()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArrayList, expected);

    QCOMPARE(arguments, expected);
}

// The guillemets, U+00AB and U+00BB, are two bytes each in UTF-8.
void TestMacosPlatform::restartScriptBytes()
{
    QCOMPARE(loginWindowRestartScript(),
             QByteArray("tell app \"loginwindow\" to \xc2\xab"
                        "event aevtrrst\xc2\xbb"));
}

void TestMacosPlatform::refusalStatus_data()
{
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("refused");

    QTest::addRow("ran") << 0 << false;
    // Any error of the script, the dismissed prompt ("User canceled.", -128) among them.
    QTest::addRow("script error") << 1 << true;
    QTest::addRow("other status") << 2 << false;
    // pkexec's refusals; osascript's statuses are not pkexec's.
    QTest::addRow("126") << 126 << false;
    QTest::addRow("127") << 127 << false;
    QTest::addRow("ended by a signal") << -1 << false;
}

void TestMacosPlatform::refusalStatus()
{
    QFETCH(int, exitStatus);
    QFETCH(bool, refused);

    QCOMPARE(osascriptRunEnd(exitStatus) == PrivilegedRun::End::Refused, refused);
}

void TestMacosPlatform::applicationPackageType_data()
{
    QTest::addColumn<quint32>("packageType");
    QTest::addColumn<bool>("application");

    QTest::addRow("APPL") << quint32(0x4150504c) << true;
    QTest::addRow("APPL, bytes swapped") << quint32(0x4c505041) << false;
    // What a bundle without a package type in its Info.plist reports.
    QTest::addRow("BNDL") << quint32(0x424e444c) << false;
    QTest::addRow("FMWK") << quint32(0x464d574b) << false;
    QTest::addRow("none") << quint32(0) << false;
}

void TestMacosPlatform::applicationPackageType()
{
    QFETCH(quint32, packageType);
    QFETCH(bool, application);

    QCOMPARE(isApplicationPackageType(packageType), application);
}

QTEST_GUILESS_MAIN(TestMacosPlatform)
#include "tst_macosplatform.moc"
