#include "install/log/installationlog.h"
#include "install/log/logfiles.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"
#include "support/logpages.h"
#include "support/rawlog.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The log's copies in the shared folder, whatever is planted at their paths,
// and the view's line that says where they are.
class TestLogCopies : public QObject
{
    Q_OBJECT

private slots:
    void copyPathTaken_data();
    void copyPathTaken();
    void copyGrowsAtItsEnd();
    void viewSaysWhereTheCopiesAre();
    void copiesNowhere();
    void failedWriteEndsTheCopy();
};

void TestLogCopies::copyPathTaken_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("growing"); // planted after a first write, before the next goes to the end
    QTest::addColumn<bool>("atPath"); // or in a folder of the copy's own

    for (const bool growing : { false, true }) {
        const char *write = growing ? "growing copy" : "first copy";
        QTest::addRow("%s, nothing", write) << "nothing" << growing << true;
        QTest::addRow("%s, an earlier copy", write) << "own file" << growing << true;
        QTest::addRow("%s, link to a file", write) << "link" << growing << false;
        QTest::addRow("%s, dangling link", write) << "dangling link" << growing << false;
        QTest::addRow("%s, FIFO without a reader", write) << "fifo" << growing << false;
        QTest::addRow("%s, FIFO with a reader", write) << "fifo, read" << growing << false;
        QTest::addRow("%s, hard link to a file", write) << "hard link" << growing << false;
        QTest::addRow("%s, folder", write) << "folder" << growing << false;
        QTest::addRow("%s, another user's file", write) << "other user's file" << growing << false;
    }
}

// Whatever someone else put at a copy's path is left as it was, and no call
// waits (a FIFO would block an open for writing until a reader comes): the
// copy goes to a private folder of its own, whole, readable by the installer's
// user alone. A copy that grows is opened under the same rules for each write.
void TestLogCopies::copyPathTaken()
{
    QFETCH(QString, planted);
    QFETCH(bool, growing);
    QFETCH(bool, atPath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("installer.log"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "keep"));
    const QByteArray copyName = QFile::encodeName(copy);
    LogCopy logCopy(copy);
    if (growing) {
        logCopy.replaceEnd(0, "the log\n");
        QVERIFY(QFile::remove(copy));
    }

    int reader = -1;
    auto closeReader = qScopeGuard([&] {
        if (reader >= 0)
            ::close(reader);
    });
    if (planted == QLatin1String("own file")) {
        QVERIFY(writeFile(copy, "an earlier, longer copy\n"));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOther));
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

    const QByteArray expected = growing ? "the log\nmore\n" : "more\n";
    logCopy.replaceEnd(0, "more\n");
    const QString written = logCopy.path();
    QCOMPARE(readFile(written), expected);
    QCOMPARE(fileMode(written), mode_t(0600));
    if (atPath) {
        QCOMPARE(written, copy);
    } else {
        const QFileInfo folder(QFileInfo(written).path());
        QCOMPARE(folder.path(), dir.path());
        QVERIFY(folder.fileName().startsWith(QLatin1String("tessaline-log.")));
        QCOMPARE(QFileInfo(written).fileName(), QStringLiteral("installer.log"));
        QCOMPARE(fileMode(folder.filePath()), mode_t(0700));
        // It stays there.
        logCopy.replaceEnd(0, "end\n");
        QCOMPARE(logCopy.path(), written);
        QCOMPARE(readFile(written), expected + "end\n");
    }
    QCOMPARE(readFile(victim), QByteArray("keep"));
    if (planted == QLatin1String("other user's file"))
        QCOMPARE(readFile(copy), QByteArray("theirs"));
    if (reader >= 0) {
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // nothing was written into it
    }
}

// A copy as the last write left it is written only at its end; one removed or
// replaced meanwhile is written whole again from the file the copy kept.
void TestLogCopies::copyGrowsAtItsEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("installer.html"));
    LogCopy copy(path);
    copy.replaceEnd(0, "<p>a</p>");
    copy.replaceEnd(4, "b</p>");
    QCOMPARE(readFile(path), QByteArray("<p>ab</p>"));

    QVERIFY(QFile::remove(path));
    copy.replaceEnd(4, "c</p>");
    QCOMPARE(readFile(path), QByteArray("<p>abc</p>"));

    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(writeFile(other, "another file of the same user"));
    QVERIFY(QFile::remove(path) && QFile::rename(other, path));
    copy.replaceEnd(4, "d</p>");
    QCOMPARE(readFile(path), QByteArray("<p>abcd</p>"));
    QCOMPARE(copy.path(), path);
}

// The view's first line says where the copies are, also when one of them had
// to go to a folder of its own; the copies hold the log, the marker removed.
void TestLogCopies::viewSaysWhereTheCopiesAre()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, QByteArray()));
    const QString taken = dir.filePath(QStringLiteral("installer.log"));
    QVERIFY(writeFile(taken, "what the administrator is to read"));
    QCOMPARE(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);

    QTextEdit edit;
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    LogMonitor monitor(raw, view, dir.path());
    QVERIFY(writeFile(raw, "unpacking\n*** FINISHED ***\n"));
    const LogTick tick = tickToEnd(monitor);
    QVERIFY(tick.readToEnd);
    QCOMPARE(tick.end, RunEnd::Finished);
    QVERIFY(catchUp(view));

    const QString logCopy = monitor.logCopyPath();
    QVERIFY(logCopy.startsWith(dir.filePath(QStringLiteral("tessaline-log."))));
    QCOMPARE(monitor.pageCopyPath(), dir.filePath(QStringLiteral("installer.html")));
    QCOMPARE(readFile(logCopy), QByteArray("unpacking\n\n"));
    QCOMPARE(readFile(monitor.pageCopyPath()), logPageText(QStringLiteral("unpacking\n\n")).toUtf8());
    QCOMPARE(readFile(taken), QByteArray("what the administrator is to read"));
    QCOMPARE(edit.document()->firstBlock().text(),
             QStringLiteral("This log is also written to %1 and %2, readable only by you.")
                 .arg(logCopy, monitor.pageCopyPath()));
    QString shownLog;
    for (QTextBlock block = edit.document()->firstBlock().next(); block.isValid(); block = block.next())
        shownLog += block.text() + QLatin1Char('\n');
    QCOMPARE(shownLog.replace(QChar::LineSeparator, QLatin1Char('\n')), QStringLiteral("unpacking\n\n\n"));
}

// With no copy written anywhere, the view still shows the log without its
// end marker, and its first line says so.
void TestLogCopies::copiesNowhere()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, QByteArray()));
    QTextEdit edit;
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    LogMonitor monitor(raw, view, dir.filePath(QStringLiteral("no such folder")));
    QVERIFY(writeFile(raw, "ok\n*** ABORTED ***"));
    const LogTick tick = tickToEnd(monitor);
    QVERIFY(tick.readToEnd);
    QCOMPARE(tick.end, RunEnd::Aborted);
    QVERIFY(catchUp(view));
    QCOMPARE(kept, QStringLiteral("ok\n"));
    QCOMPARE(monitor.logCopyPath(), QString());
    QCOMPARE(edit.document()->firstBlock().text(),
             QStringLiteral("This log is also written to (could not be written) and (could not be written), "
                            "readable only by you."));
}

namespace {

// The largest file this process may write, for as long as it lives; a write
// past it fails (EFBIG) instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
    bool set = false;

private:
    rlimit saved = {};
    void (*savedHandler)(int) = nullptr;
};

} // namespace

// A write of a copy that fails leaves a file that no longer holds the log: the
// view's line says the copy could not be written, and nothing more is written
// to it, also once writes would succeed again.
void TestLogCopies::failedWriteEndsTheCopy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, "first\n"));
    QTextEdit edit;
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    LogMonitor monitor(raw, view, dir.path());
    QVERIFY(tickToEnd(monitor).readToEnd);
    const QString logCopy = dir.filePath(QStringLiteral("installer.log"));
    QCOMPARE(monitor.logCopyPath(), logCopy);
    QCOMPARE(readFile(logCopy), QByteArray("first\n"));

    QVERIFY(applyStep(raw, LogStep { LogStep::Append, "second line\n" }));
    {
        const FileSizeLimit limit(8);
        QVERIFY(limit.set);
        QVERIFY(tickToEnd(monitor).readToEnd);
    }
    QCOMPARE(monitor.logCopyPath(), QString());
    QCOMPARE(monitor.pageCopyPath(), QString());
    const QByteArray failed = readFile(logCopy);
    QVERIFY(failed != "first\nsecond line\n");

    QVERIFY(applyStep(raw, LogStep { LogStep::Append, "third\n" }));
    QVERIFY(tickToEnd(monitor).readToEnd);
    QVERIFY(catchUp(view));
    QCOMPARE(kept, QStringLiteral("first\nsecond line\nthird\n"));
    QCOMPARE(readFile(logCopy), failed);
    QCOMPARE(monitor.logCopyPath(), QString());
    QCOMPARE(edit.document()->firstBlock().text(),
             QStringLiteral("This log is also written to (could not be written) and (could not be written), "
                            "readable only by you."));
}

INSTALLER_TEST_MAIN(TestLogCopies)
#include "tst_logcopies.moc"
