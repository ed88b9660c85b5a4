#include "install/installationlog.h"
#include "install/installationscript.h"
#include "install/logfiles.h"
#include "install/logview.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <QDir>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(RunEnd)

namespace {

// The text and weight of each piece of a document, with both kinds of line
// break as "\n", so a view built piece by piece compares with one set whole.
QString shownText(const QTextDocument &document)
{
    QString shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            shown += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            shown += fragment.charFormat().fontWeight() > QFont::Normal ? QLatin1String("[b]") + text
                                                                           + QLatin1String("[/b]")
                                                                     : text;
        }
    }
    return shown;
}

QString wholePageText(const QString &log)
{
    QTextDocument document;
    document.setHtml(logPageText(log));
    return shownText(document);
}

} // namespace

class TestLogMonitor : public QObject
{
    Q_OBJECT

private slots:
    void tick_data();
    void tick();
    void viewShowsWhatTheWholePageShows_data();
    void viewShowsWhatTheWholePageShows();
    void hiddenViewCatchesUpWhenShown();
    void rawLogIsCreatedExclusively();
    void copyPathTaken_data();
    void copyPathTaken();
    void scriptWritesRawLogUnderProtectedRegular();
};

void TestLogMonitor::tick_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("archiveGone");
    QTest::addColumn<QString>("log");
    QTest::addColumn<RunEnd>("end");
    QTest::addColumn<bool>("display");

    const QString empty;
    QTest::addRow("nothing yet") << empty << QByteArray() << false << empty << RunEnd::None << false;
    QTest::addRow("first lines") << empty << QByteArray("unpacking\n") << false << QStringLiteral("unpacking\n")
                                 << RunEnd::None << true;
    QTest::addRow("same length is not taken over")
        << QStringLiteral("abc") << QByteArray("xyz") << false << QStringLiteral("abc") << RunEnd::None << false;
    QTest::addRow("emptied log keeps the old text")
        << QStringLiteral("abc") << QByteArray() << false << QStringLiteral("abc") << RunEnd::None << false;
    QTest::addRow("finished") << empty << QByteArray("ok\n*** FINISHED ***") << false << QStringLiteral("ok\n")
                              << RunEnd::Finished << true;
    QTest::addRow("finished, one line feed") << empty << QByteArray("ok\n*** FINISHED ***\n") << false
                                             << QStringLiteral("ok\n\n") << RunEnd::Finished << true;
    QTest::addRow("finished, lower case") << empty << QByteArray("*** finished ***") << false << empty
                                          << RunEnd::Finished << true;
    QTest::addRow("every finish marker removed")
        << empty << QByteArray("*** FINISHED *** early\n*** Finished ***") << false << QStringLiteral(" early\n")
        << RunEnd::Finished << true;
    // Removing the inner marker joins its neighbours into a new one.
    QTest::addRow("marker joined by a removal")
        << empty << QByteArray("*** FINI*** FINISHED ***SHED ****** FINISHED ***") << false << empty
        << RunEnd::Finished << true;
    QTest::addRow("CRLF is no end") << empty << QByteArray("*** FINISHED ***\r\n") << false
                                    << QStringLiteral("*** FINISHED ***\r\n") << RunEnd::None << true;
    QTest::addRow("two line feeds are no end") << empty << QByteArray("*** FINISHED ***\n\n") << false
                                               << QStringLiteral("*** FINISHED ***\n\n") << RunEnd::None << true;
    QTest::addRow("text after the marker is no end") << empty << QByteArray("*** ABORTED *** x") << false
                                                     << QStringLiteral("*** ABORTED *** x") << RunEnd::None << true;
    QTest::addRow("aborted") << empty << QByteArray("bad\n*** ABORTED ***\n") << false << QStringLiteral("bad\n\n")
                             << RunEnd::Aborted << true;
    QTest::addRow("both markers: the last decides")
        << empty << QByteArray("*** FINISHED ***\n*** ABORTED ***") << false
        << QStringLiteral("*** FINISHED ***\n") << RunEnd::Aborted << true;
    QTest::addRow("zero byte ends the text")
        << empty << QByteArray("shown\0*** FINISHED ***", 22) << false << QStringLiteral("shown") << RunEnd::None
        << true;
    QTest::addRow("archive gone") << QStringLiteral("abc") << QByteArray("abc") << true << QStringLiteral("abc")
                                  << RunEnd::Finished << true;
    QTest::addRow("archive gone beats a later abort")
        << empty << QByteArray("x") << true << QStringLiteral("x") << RunEnd::Finished << true;
    QTest::addRow("markup is kept") << empty << QByteArray("<b>bold</b>\n") << false
                                    << QStringLiteral("<b>bold</b>\n") << RunEnd::None << true;
}

void TestLogMonitor::tick()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, raw);
    QFETCH(bool, archiveGone);
    const LogTick tick = nextLogTick(stored, raw, archiveGone);
    QTEST(tick.log, "log");
    QTEST(tick.end, "end");
    QTEST(tick.display, "display");
}

void TestLogMonitor::viewShowsWhatTheWholePageShows_data()
{
    QTest::addColumn<QStringList>("ticks");
    QTest::addRow("whole lines") << QStringList{ QStringLiteral("a\n"), QStringLiteral("a\nb\nc\n") };
    QTest::addRow("a line completed later")
        << QStringList{ QStringLiteral("unpack"), QStringLiteral("unpacking 10%"), QStringLiteral("unpacking 10%\nok") };
    QTest::addRow("markup split over ticks")
        << QStringList{ QStringLiteral("<b>Err"), QStringLiteral("<b>Error</b> in\n"),
                        QStringLiteral("<b>Error</b> in\nplain\n") };
    QTest::addRow("blanks collapse, plain and marked up")
        << QStringList{ QStringLiteral("  a  b \t\r\n \t \n"), QStringLiteral("  a  b \t\r\n \t \n c\u00a0\u00a0d \u3000e <i> x  y </i> \n  z") };
    QTest::addRow("empty lines") << QStringList{ QStringLiteral("\n\n"), QStringLiteral("\n\nx\n\n") };
    QTest::addRow("marker removed at the end")
        << QStringList{ QStringLiteral("done\n*** FINI"), QStringLiteral("done\n") };
    QTest::addRow("log replaced by another")
        << QStringList{ QStringLiteral("first run\n"), QStringLiteral("second\nrun\n") };
}

void TestLogMonitor::viewShowsWhatTheWholePageShows()
{
    QFETCH(QStringList, ticks);
    QTextEdit edit;
    edit.show();
    LogView view(&edit);
    for (const QString &log : ticks)
        view.show(log);
    QCOMPARE(shownText(*edit.document()), wholePageText(ticks.last()));
}

// A hidden view lays nothing out; shown, it catches up with the latest log.
void TestLogMonitor::hiddenViewCatchesUpWhenShown()
{
    QTextEdit edit;
    edit.hide();
    LogView view(&edit);
    view.show(QStringLiteral("first\n"));
    view.show(QStringLiteral("first\nsecond <b>bold</b>\nthird"));
    QCOMPARE(edit.document()->characterCount(), 1); // empty
    edit.show();
    QCOMPARE(shownText(*edit.document()), wholePageText(QStringLiteral("first\nsecond <b>bold</b>\nthird")));
    view.show(QStringLiteral("first\nsecond <b>bold</b>\nthird line\n"));
    QCOMPARE(shownText(*edit.document()), wholePageText(QStringLiteral("first\nsecond <b>bold</b>\nthird line\n")));
}

void TestLogMonitor::rawLogIsCreatedExclusively()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = rawLogPath(dir.path(), 4711);
    QCOMPARE(path, dir.path() + QStringLiteral("/.tessaline_installer.4711"));
    QVERIFY(createRawLog(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    QVERIFY(!createRawLog(path));

    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(!createRawLog(link));
    QVERIFY(!QFile::exists(target));
}

void TestLogMonitor::copyPathTaken_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("written");

    QTest::addRow("nothing") << "nothing" << true;
    QTest::addRow("an earlier copy") << "own file" << true;
    QTest::addRow("link to a file") << "link" << false;
    QTest::addRow("dangling link") << "dangling link" << false;
    QTest::addRow("FIFO without a reader") << "fifo" << false;
    QTest::addRow("FIFO with a reader") << "fifo, read" << false;
    QTest::addRow("hard link to a file") << "hard link" << false;
    QTest::addRow("folder") << "folder" << false;
    QTest::addRow("another user's file") << "other user's file" << false;
}

// Whatever someone else put at a copy's path is left as it was, and no call
// waits: a FIFO would block an open for writing until a reader comes.
void TestLogMonitor::copyPathTaken()
{
    QFETCH(QString, planted);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("installer.log"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "keep"));
    const QByteArray copyName = QFile::encodeName(copy);

    int reader = -1;
    auto closeReader = qScopeGuard([&] {
        if (reader >= 0)
            ::close(reader);
    });
    if (planted == QLatin1String("own file")) {
        QVERIFY(writeFile(copy, "an earlier, longer copy\n"));
    } else if (planted == QLatin1String("link")) {
        QVERIFY(QFile::link(victim, copy));
    } else if (planted == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing")), copy));
    } else if (planted.startsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(copyName.constData(), 0666), 0);
        if (planted.endsWith(QLatin1String("read")))
            QVERIFY((reader = ::open(copyName.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (planted == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(victim).constData(), copyName.constData()), 0);
    } else if (planted == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(copy));
    } else if (planted == QLatin1String("other user's file")) {
        if (::geteuid() != 0)
            QSKIP("needs root to give a file to another user");
        QVERIFY(writeFile(copy, "theirs"));
        QCOMPARE(::chown(copyName.constData(), 65534, 65534), 0);
    }

    QCOMPARE(writeLogCopy(copy, "the log\n"), written);
    if (written)
        QCOMPARE(readFile(copy), QByteArray("the log\n"));
    QCOMPARE(readFile(victim), QByteArray("keep"));
    if (planted == QLatin1String("other user's file"))
        QCOMPARE(readFile(copy), QByteArray("theirs"));
    if (reader >= 0) {
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // nothing was written into it
    }
}

// The raw log lies in the run's own folder, which is not sticky and not
// world-writable, so fs.protected_regular does not stop root's "> log" even at
// its strictest, and the log stays the installer's user's.
void TestLogMonitor::scriptWritesRawLogUnderProtectedRegular()
{
    if (::geteuid() != 0)
        QSKIP("needs root to switch fs.protected_regular and to own the script's run");
    QFile setting(QStringLiteral("/proc/sys/fs/protected_regular"));
    if (!setting.open(QIODevice::ReadWrite))
        QSKIP("fs.protected_regular cannot be switched here");
    const QByteArray old = setting.readAll().trimmed();
    setting.seek(0);
    if (setting.write("2\n") < 0 || !setting.flush())
        QSKIP("fs.protected_regular cannot be switched here");
    auto restore = qScopeGuard([&] {
        setting.seek(0);
        setting.write(old + '\n');
        setting.flush();
    });

    // A sticky, world-writable folder like /tmp, holding the run folder of an
    // installer run by an ordinary user.
    QTemporaryDir sticky;
    QVERIFY(sticky.isValid());
    QCOMPARE(::chmod(QFile::encodeName(sticky.path()).constData(), 01777), 0);
    const QString runFolder = sticky.filePath(QStringLiteral("tessaline-run.1"));
    QVERIFY(QDir().mkdir(runFolder));
    QCOMPARE(::chmod(QFile::encodeName(runFolder).constData(), 0700), 0);
    const QString log = rawLogPath(runFolder, 1);
    QVERIFY(createRawLog(log));
    QCOMPARE(::chown(QFile::encodeName(log).constData(), 65534, 65534), 0);
    QCOMPARE(::chown(QFile::encodeName(runFolder).constData(), 65534, 65534), 0);

    QTemporaryDir payload;
    const QString install = payload.filePath(QStringLiteral("install.sh"));
    QVERIFY(writeFile(install, "#!/bin/bash\necho written\n"));
    QVERIFY(QFile::setPermissions(install, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    InstallationInputs inputs;
    inputs.installScript = install;
    const QString script = payload.filePath(QStringLiteral("script"));
    QVERIFY(writeFile(script, installationScriptText(installationCommands(inputs), log)));

    QCOMPARE(QProcess::execute(QStringLiteral("/bin/bash"), { script }), 0);
    QCOMPARE(readFile(log), QByteArray("written\n"));
    QCOMPARE(QFileInfo(log).ownerId(), 65534u);
}

INSTALLER_TEST_MAIN(TestLogMonitor)
#include "tst_logmonitor.moc"
