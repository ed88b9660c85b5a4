#include "common/outsidetext.h"
#include "install/log/installationlog.h"
#include "install/log/logdecoder.h"
#include "install/log/logfiles.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

#include <QDir>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(RunEnd)

namespace {

// What happens to the raw log between two ticks.
struct LogStep
{
    enum Kind { Append, Rewrite, Replace } kind; // Rewrite: in place; Replace: another file moved there
    QByteArray bytes;
};
using LogSteps = QVector<LogStep>;

} // namespace

Q_DECLARE_METATYPE(LogSteps)

namespace {

// What a document shows, so that a view built piece by piece compares with one
// set whole: its text with both kinds of line break as "\n" (a block that goes
// on with the line before it adds none), each change of character format as
// "[properties]" (line breaks carry none that shows), and the blocks inside
// tables and lists marked.
QString shownText(const QTextDocument &document)
{
    QString shown;
    QString format;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin() && !block.previous().blockFormat().boolProperty(LogView::lineGoesOn))
            shown += QLatin1Char('\n');
        if (QTextCursor(block).currentTable())
            shown += QLatin1String("[cell]");
        if (block.textList())
            shown += QLatin1String("[item]");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Which object an image is in the document depends on the order of insertion.
            QMap<int, QVariant> formatProperties = fragment.charFormat().properties();
            formatProperties.remove(QTextFormat::ObjectIndex);
            QString properties;
            QDebug(&properties).nospace() << formatProperties;
            for (const QChar c : fragment.text()) {
                if (c == QChar::LineSeparator) {
                    shown += QLatin1Char('\n');
                    continue;
                }
                if (properties != format) {
                    shown += QLatin1Char('[') + properties + QLatin1Char(']');
                    format = properties;
                }
                shown += c;
            }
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

mode_t fileMode(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// How far a tick's log is unchanged from the one before.
int sharedStart(const QString &before, const QString &after)
{
    int i = 0;
    while (i < before.size() && i < after.size() && before.at(i) == after.at(i))
        ++i;
    return i;
}

// Lines like those an unpacking archive writes, with nothing to collapse.
QString plainLines(int length)
{
    QString lines;
    for (int i = 0; lines.size() < length; ++i)
        lines += QStringLiteral("x usr/share/tessaline/lib/module-%1.dat\n").arg(i, 8, 10, QLatin1Char('0'));
    return lines;
}

bool applyStep(const QString &path, const LogStep &step)
{
    switch (step.kind) {
    case LogStep::Append: {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(step.bytes) == step.bytes.size();
    }
    case LogStep::Rewrite:
        return writeFile(path, step.bytes);
    case LogStep::Replace:
        return writeFile(path + QStringLiteral(".new"), step.bytes)
            && ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                        QFile::encodeName(path).constData())
            == 0;
    }
    return false;
}

// Sets the local 8-bit encoding for one test; chosen() tells whether the
// toolkit took it.
struct LocaleCodec
{
    explicit LocaleCodec(const QByteArray &name)
        : saved(localEncodingName())
        , taken(useLocalEncoding(name))
    {
    }
    ~LocaleCodec() { (void)useLocalEncoding(saved); }
    bool chosen() const { return taken; }
    QByteArray saved;
    bool taken;
};

} // namespace

class TestLogMonitor : public QObject
{
    Q_OBJECT

private slots:
    void endRules_data();
    void endRules();
    void markerRemovalAsOnTheWholeLog();
    void decoderSplitsAnywhere_data();
    void decoderSplitsAnywhere();
    void followsTheRawLog_data();
    void followsTheRawLog();
    void viewShowsWhatTheWholePageShows_data();
    void viewShowsWhatTheWholePageShows();
    void markupAcrossTicksAndPieces_data();
    void markupAcrossTicksAndPieces();
    void randomMarkupAcrossTicksAndPieces();
    void hiddenViewCatchesUpWhenShown();
    void catchUpLeavesTheEventLoopTurns();
    void tallLogShowsItsEnd();
    void viewKeepsTheLogsEnd();
    void hostileShapes_data();
    void hostileShapes();
    void deepMarkup_data();
    void deepMarkup();
    void copyPathTaken_data();
    void copyPathTaken();
    void copyGrowsAtItsEnd();
    void viewSaysWhereTheCopiesAre();
    void copiesNowhere();
};

void TestLogMonitor::endRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("archiveGone");
    QTest::addColumn<QString>("log"); // after the end's removal
    QTest::addColumn<RunEnd>("end");

    const QString empty;
    QTest::addRow("nothing yet") << empty << false << empty << RunEnd::None;
    QTest::addRow("finished") << QStringLiteral("ok\n*** FINISHED ***") << false << QStringLiteral("ok\n")
                              << RunEnd::Finished;
    QTest::addRow("finished, one line feed")
        << QStringLiteral("ok\n*** FINISHED ***\n") << false << QStringLiteral("ok\n\n") << RunEnd::Finished;
    QTest::addRow("finished, lower case") << QStringLiteral("*** finished ***") << false << empty << RunEnd::Finished;
    QTest::addRow("every finish marker removed") << QStringLiteral("*** FINISHED *** early\n*** Finished ***") << false
                                                 << QStringLiteral(" early\n") << RunEnd::Finished;
    // Removing the inner marker joins its neighbours into a new one.
    QTest::addRow("marker joined by a removal")
        << QStringLiteral("*** FINI*** FINISHED ***SHED ****** FINISHED ***") << false << empty << RunEnd::Finished;
    // A round removes from the left and looks on after each removal: the
    // second, overlapping occurrence is left for no round.
    QTest::addRow("overlapping markers") << QStringLiteral("****** FINISHED *** FINISHED *** FINISHED ***") << false
                                         << QStringLiteral("*** FINISHED ") << RunEnd::Finished;
    QTest::addRow("CRLF is no end") << QStringLiteral("*** FINISHED ***\r\n") << false
                                    << QStringLiteral("*** FINISHED ***\r\n") << RunEnd::None;
    QTest::addRow("two line feeds are no end")
        << QStringLiteral("*** FINISHED ***\n\n") << false << QStringLiteral("*** FINISHED ***\n\n") << RunEnd::None;
    QTest::addRow("text after the marker is no end")
        << QStringLiteral("*** ABORTED *** x") << false << QStringLiteral("*** ABORTED *** x") << RunEnd::None;
    QTest::addRow("aborted") << QStringLiteral("bad\n*** ABORTED ***\n") << false << QStringLiteral("bad\n\n")
                             << RunEnd::Aborted;
    QTest::addRow("both markers: the last decides") << QStringLiteral("*** FINISHED ***\n*** ABORTED ***") << false
                                                    << QStringLiteral("*** FINISHED ***\n") << RunEnd::Aborted;
    QTest::addRow("archive gone") << QStringLiteral("abc") << true << QStringLiteral("abc") << RunEnd::Finished;
    QTest::addRow("markup is kept") << QStringLiteral("<b>bold</b>\n") << false << QStringLiteral("<b>bold</b>\n")
                                    << RunEnd::None;
}

// The end decided from the log's last characters; the marker removed from text
// streamed through in pieces of every length.
void TestLogMonitor::endRules()
{
    QFETCH(QString, text);
    QFETCH(bool, archiveGone);
    QFETCH(QString, log);
    QFETCH(RunEnd, end);
    QCOMPARE(runEnd(text.right(markerReach), archiveGone), end);
    if (end == RunEnd::None || !endsWithMarker(text, end == RunEnd::Finished ? finishedMarker() : abortedMarker()))
        return;
    for (int piece = 1; piece <= text.size(); ++piece) {
        MarkerRemoval removal(end == RunEnd::Finished ? finishedMarker() : abortedMarker());
        QString removed;
        for (int at = 0; at < text.size(); at += piece)
            removal.add(QStringView(text).mid(at, piece), removed);
        removal.finish(removed);
        QCOMPARE(removed, log);
    }
}

// Streamed, the removal gives what removing every occurrence from the whole
// text, round after round, gives; and the removal may start where the marker
// could first occur.
void TestLogMonitor::markerRemovalAsOnTheWholeLog()
{
    const QStringList tokens { QStringLiteral("*"),
                               QStringLiteral("**"),
                               QStringLiteral("***"),
                               QStringLiteral(" "),
                               QStringLiteral("*** "),
                               QStringLiteral("FINI"),
                               QStringLiteral("SHED ***"),
                               QStringLiteral("FINISHED"),
                               QStringLiteral(" FINISHED ***"),
                               QStringLiteral("*** FINISHED ***"),
                               QStringLiteral("*** FI"),
                               QStringLiteral("NISHED ***"),
                               QStringLiteral("x"),
                               QStringLiteral("\n"),
                               QStringLiteral("*** finiſhed ***") };
    const QString marker = finishedMarker();
    QRandomGenerator random(1234);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = 1 + int(random.bounded(12));
        for (int i = 0; i < count; ++i)
            text += tokens.at(int(random.bounded(tokens.size())));
        QString whole = text;
        while (whole.contains(marker, Qt::CaseInsensitive))
            whole.remove(marker, Qt::CaseInsensitive);

        // Added in two pieces, the start taken where the second begins.
        const int cut = int(random.bounded(text.size() + 1));
        MarkerStart start(marker);
        start.add(LogPlace { 0, 0, 0 }, QStringView(text).left(cut));
        start.add(LogPlace { cut, 0, 0 }, QStringView(text).mid(cut));
        const int from = int(start.safeStart().text);
        MarkerRemoval removal(marker);
        QString removed = text.left(from);
        removal.add(QStringView(text).mid(from), removed);
        removal.finish(removed);
        QVERIFY2(removed == whole, qPrintable(QStringLiteral("%1 from %2").arg(text).arg(from)));
        QVERIFY(!start.found() || whole.left(from) == text.left(from));
        QCOMPARE(start.found(), text.contains(marker, Qt::CaseInsensitive));
    }
}

void TestLogMonitor::decoderSplitsAnywhere_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addRow("characters of two, three and four bytes")
        << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n");
    QTest::addRow("character cut off at the end") << QByteArray("ok \xf0\x9f\x98");
    QTest::addRow("lead byte followed by text") << QByteArray("a\xc3"
                                                              "b\xe2\x82"
                                                              "c");
    QTest::addRow("stray continuation bytes") << QByteArray("\x80\x80"
                                                            "a\xbf");
    QTest::addRow("four-byte start before a new character") << QByteArray("\xf0\x9f\x98\xe2\x82\xac");
    QTest::addRow("overlong and surrogate forms") << QByteArray("\xc0\x80\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80");
    QTest::addRow("byte order mark at the start") << QByteArray("\xef\xbb\xbf"
                                                                "a\xc3\xa9");
    QTest::addRow("byte order mark later") << QByteArray("a\xef\xbb\xbf"
                                                         "b");
    QTest::addRow("byte order mark after a broken start") << QByteArray("\x80\xef\xbb\xbf"
                                                                        "b");
    QTest::addRow("CRLF lines") << QByteArray("one\r\ntwo\r\n");
}

// However the script's writes cut the log, decoding it piece by piece, with
// the unfinished bytes read again, gives the whole log's text.
void TestLogMonitor::decoderSplitsAnywhere()
{
    QFETCH(QByteArray, raw);
    const LocaleCodec utf8("UTF-8");
    QVERIFY(utf8.chosen());
    const QString whole = QString::fromLocal8Bit(raw);
    for (int first = 0; first <= raw.size(); ++first) {
        for (int second = first; second <= raw.size(); ++second) {
            LogDecoder decoder;
            QString text;
            QByteArray pending;
            for (const QByteArray &piece : { raw.left(first), raw.mid(first, second - first) }) {
                pending += piece;
                pending = pending.mid(decoder.decode(pending, text));
            }
            decoder.decodeToEnd(pending + raw.mid(second), text);
            QVERIFY2(text == whole, qPrintable(QStringLiteral("cut at %1 and %2").arg(first).arg(second)));
        }
    }
}

void TestLogMonitor::followsTheRawLog_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<LogSteps>("steps");
    QTest::addColumn<QStringList>("logs"); // the stored log after each step's tick
    QTest::addColumn<bool>("archiveGone"); // at the last tick
    QTest::addColumn<RunEnd>("end");

    const auto append = [](const QByteArray &bytes) { return LogStep { LogStep::Append, bytes }; };
    const auto rewrite = [](const QByteArray &bytes) { return LogStep { LogStep::Rewrite, bytes }; };
    const auto replace = [](const QByteArray &bytes) { return LogStep { LogStep::Replace, bytes }; };
    const QByteArray utf8("UTF-8");

    // A character split by the script's writes shows once complete.
    QTest::addRow("two bytes split 1+1") << utf8 << LogSteps { append("caf\xc3"), append("\xa9\n") }
                                         << QStringList { QStringLiteral("caf"), QStringLiteral("caf\u00e9\n") }
                                         << false << RunEnd::None;
    QTest::addRow("three bytes split 1+2")
        << utf8 << LogSteps { append("\xe2"), append("\x82\xac") }
        << QStringList { QString(), QStringLiteral("\u20ac") } << false << RunEnd::None;
    QTest::addRow("three bytes split 2+1")
        << utf8 << LogSteps { append("a\xe2\x82"), append("\xac") }
        << QStringList { QStringLiteral("a"), QStringLiteral("a\u20ac") } << false << RunEnd::None;
    QTest::addRow("four bytes over three ticks")
        << utf8 << LogSteps { append("\xf0\x9f"), append("\x98"), append("\x80!") }
        << QStringList { QString(), QString(), QStringLiteral("\U0001F600!") } << false << RunEnd::None;
    // A start that the next write does not finish counts as the whole log's
    // decoding counts it: one bad character per byte.
    QTest::addRow("lead byte, then text")
        << utf8 << LogSteps { append("a\xc3"), append("b") }
        << QStringList { QStringLiteral("a"), QStringLiteral("a\ufffdb") } << false << RunEnd::None;
    QTest::addRow("three bytes of four, then another character")
        << utf8 << LogSteps { append("\xf0\x9f\x98"), append("\xe2\x82\xac") }
        << QStringList { QString(), QStringLiteral("\ufffd\ufffd\ufffd\u20ac") } << false << RunEnd::None;
    QTest::addRow("byte order mark split at the start")
        << utf8
        << LogSteps { append("\xef\xbb"),
                      append("\xbf"
                             "a") }
        << QStringList { QString(), QStringLiteral("a") } << false << RunEnd::None;
    QTest::addRow("byte order mark later")
        << utf8
        << LogSteps { append("a"),
                      append("\xef\xbb\xbf"
                             "b") }
        << QStringList { QStringLiteral("a"), QStringLiteral("a\ufeffb") } << false << RunEnd::None;
    QTest::addRow("zero byte after half a character")
        << utf8 << LogSteps { append("a\xc3"), append(QByteArray("\0b", 2)), append("more") }
        << QStringList { QStringLiteral("a"), QStringLiteral("a\ufffd"), QStringLiteral("a\ufffd") } << false
        << RunEnd::None;
    // Only where the toolkit follows the locale's encoding (Qt 5 off macOS);
    // Qt 6 decodes UTF-8 on every Unix.
    if (LocaleCodec("Shift_JIS").chosen()) {
        QTest::addRow("Shift_JIS character split 1+1")
            << QByteArray("Shift_JIS") << LogSteps { append("x\x82"), append("\xa0y") }
            << QStringList { QStringLiteral("x"), QStringLiteral("x\u3042y") } << false << RunEnd::None;
    }

    QTest::addRow("CRLF lines") << utf8 << LogSteps { append("one\r\n"), append("two\r"), append("\n") }
                                << QStringList { QStringLiteral("one\r\n"), QStringLiteral("one\r\ntwo\r"),
                                                 QStringLiteral("one\r\ntwo\r\n") }
                                << false << RunEnd::None;
    QTest::addRow("markup across ticks") << utf8 << LogSteps { append("<b>Err"), append("or</b> in\n") }
                                         << QStringList { QStringLiteral("<b>Err"),
                                                          QStringLiteral("<b>Error</b> in\n") }
                                         << false << RunEnd::None;

    // The end rules as on a log read whole.
    QTest::addRow("marker split across ticks")
        << utf8 << LogSteps { append("done\n*** FINI"), append("SHED ***\n") }
        << QStringList { QStringLiteral("done\n*** FINI"), QStringLiteral("done\n\n") } << false << RunEnd::Finished;
    QTest::addRow("earlier marker removed at the end")
        << utf8 << LogSteps { append("*** aborted *** once\n"), append("done\n*** ABORTED ***") }
        << QStringList { QStringLiteral("*** aborted *** once\n"), QStringLiteral(" once\ndone\n") } << false
        << RunEnd::Aborted;
    // The removal joins "***" written before with what remains of the new text.
    QTest::addRow("marker joined with text already written")
        << utf8 << LogSteps { append("ok\n***"), append("*** FINISHED *** FINISHED ***\n") }
        << QStringList { QStringLiteral("ok\n***"), QStringLiteral("ok\n\n") } << false << RunEnd::Finished;
    QTest::addRow("half a character after the marker is no end")
        << utf8 << LogSteps { append("ok\n*** FINISHED ***\xc3"), append("\xa9") }
        << QStringList { QStringLiteral("ok\n*** FINISHED ***"), QStringLiteral("ok\n*** FINISHED ***\u00e9") } << false
        << RunEnd::None;
    QTest::addRow("archive gone with half a character at the end")
        << utf8 << LogSteps { append("ok\xe2\x82") } << QStringList { QStringLiteral("ok\ufffd\ufffd") } << true
        << RunEnd::Finished;

    // A log that shrinks or is replaced is read whole and taken over as one
    // read whole would be: when its text is not empty and of another length.
    QTest::addRow("shrinking log") << utf8
                                   << LogSteps { append("first run\nmore\n"), rewrite("second\n"), append("x\n") }
                                   << QStringList { QStringLiteral("first run\nmore\n"), QStringLiteral("second\n"),
                                                    QStringLiteral("second\nx\n") }
                                   << false << RunEnd::None;
    QTest::addRow("emptied log, written again to the same length")
        << utf8 << LogSteps { append("abc\n"), rewrite(""), append("new\n"), append("x") }
        << QStringList { QStringLiteral("abc\n"), QStringLiteral("abc\n"), QStringLiteral("abc\n"),
                         QStringLiteral("new\nx") }
        << false << RunEnd::None;
    QTest::addRow("replaced by a longer log")
        << utf8 << LogSteps { append("abc\n"), replace("another log\n") }
        << QStringList { QStringLiteral("abc\n"), QStringLiteral("another log\n") } << false << RunEnd::None;
    QTest::addRow("replaced by a log of the same length")
        << utf8 << LogSteps { append("abc\n"), replace("xyz\n"), append("more\n") }
        << QStringList { QStringLiteral("abc\n"), QStringLiteral("abc\n"), QStringLiteral("xyz\nmore\n") } << false
        << RunEnd::None;
}

// Tick by tick, the stored log is the text of the raw log as far as it can be
// decoded, and the copies hold exactly that log and its page, whether they
// were written whole or only at their ends.
void TestLogMonitor::followsTheRawLog()
{
    QFETCH(QByteArray, codec);
    QFETCH(LogSteps, steps);
    QFETCH(QStringList, logs);
    QFETCH(bool, archiveGone);
    const LocaleCodec localeCodec(codec);
    QVERIFY(localeCodec.chosen());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, QByteArray()));

    QTextEdit edit;
    edit.hide();
    QString log; // what the view keeps: all of these short logs
    LogView view(&edit, log);
    LogMonitor monitor(raw, view, dir.path());
    const QString logCopy = dir.filePath(QStringLiteral("installer.log"));
    const QString pageCopy = dir.filePath(QStringLiteral("installer.html"));
    LogTick tick;
    for (int i = 0; i < steps.size(); ++i) {
        QVERIFY(applyStep(raw, steps.at(i)));
        tick = monitor.tick(archiveGone && i == steps.size() - 1);
        QCOMPARE(log, logs.at(i));
        // Nothing is written before there is something to show.
        if (QFile::exists(logCopy) || QFile::exists(pageCopy)) {
            QCOMPARE(readFile(logCopy), log.toUtf8());
            QCOMPARE(readFile(pageCopy), logPageText(log).toUtf8());
            for (const QString &copy : { logCopy, pageCopy })
                QCOMPARE(fileMode(copy), mode_t(0600));
        } else {
            QVERIFY(log.isEmpty());
        }
    }
    QTEST(tick.end, "end");
}

void TestLogMonitor::viewShowsWhatTheWholePageShows_data()
{
    QTest::addColumn<QStringList>("ticks");
    QTest::addRow("whole lines") << QStringList { QStringLiteral("a\n"), QStringLiteral("a\nb\nc\n") };
    QTest::addRow("a line completed later") << QStringList { QStringLiteral("unpack"), QStringLiteral("unpacking 10%"),
                                                             QStringLiteral("unpacking 10%\nok") };
    QTest::addRow("markup split over ticks")
        << QStringList { QStringLiteral("<b>Err"), QStringLiteral("<b>Error</b> in\n"),
                         QStringLiteral("<b>Error</b> in\nplain\n") };
    QTest::addRow("blanks collapse, plain and marked up")
        << QStringList { QStringLiteral("  a  b \t\r\n \t \n"),
                         QStringLiteral("  a  b \t\r\n \t \n c\u00a0\u00a0d \u3000e <i> x  y </i> \n  z") };
    QTest::addRow("empty lines") << QStringList { QStringLiteral("\n\n"), QStringLiteral("\n\nx\n\n") };
    QTest::addRow("marker removed at the end")
        << QStringList { QStringLiteral("done\n*** FINI"), QStringLiteral("done\n") };
    QTest::addRow("log replaced by another")
        << QStringList { QStringLiteral("first run\n"), QStringLiteral("second\nrun\n") };

    // Longer than one piece of the catch-up: pieces end at line feeds.
    QString mixed;
    for (int i = 0; mixed.size() < 100 * 1024; ++i)
        mixed += i % 7 ? QStringLiteral("  unpacking   file %1 \n").arg(i)
                       : QStringLiteral("<b>step</b> %1 &amp; <i>more</i>\n").arg(i);
    QTest::addRow("long log, caught up in pieces") << QStringList { mixed, mixed + QStringLiteral("tail") };
    const QString longLine = QString(40 * 1024, QLatin1Char('y'));
    QTest::addRow("a line longer than a piece")
        << QStringList { longLine, longLine + QStringLiteral("\n") + plainLines(40 * 1024) + longLine };
}

void TestLogMonitor::viewShowsWhatTheWholePageShows()
{
    QFETCH(QStringList, ticks);
    QTextEdit edit;
    edit.show();
    QString log;
    LogView view(&edit, log);
    for (const QString &next : ticks) {
        const int unchanged = sharedStart(log, next);
        view.replaceFrom(unchanged, next.mid(unchanged));
    }
    QTRY_VERIFY(view.isCaughtUp());
    QCOMPARE(shownText(*edit.document()), wholePageText(log));
}

// Markup that the ticks or the view's pieces cut in two.
void TestLogMonitor::markupAcrossTicksAndPieces_data()
{
    QTest::addColumn<QString>("log");
    QTest::addRow("inline element") << QStringLiteral("a <b>bold\nstill bold</b> plain\nnext\n");
    QTest::addRow("nested inline elements") << QStringLiteral("<i>it <b>both\n</i>bold? </b>no\n<u><s>x</u>y</s>\n");
    QTest::addRow("comment") << QStringLiteral("shown <!-- hidden\nstill -- hidden --> shown\n<!---->x<!-->y-->z\n");
    // The toolkit's reader takes "<!-" and the next two characters for a comment's start.
    QTest::addRow("comment starts") << QStringLiteral("a<!-xy-->b <!-->c-->d <!-\n-->e <!a>f\n< !-- g -->h\n");
    QTest::addRow("declaration") << QStringLiteral("<!DOCTYPE html>\ntext <!x\ny> after\n");
    QTest::addRow("entities") << QStringLiteral(
        "fish &amp; chips &lt;tag&gt; &#169; &#x263a; &bogus; &\namp; &amp\n;&nbsp;&nbsp;x\n");
    QTest::addRow("table row") << QStringLiteral("<table><tr><td>one</td>\n<td>two</td></tr></table>\nafter\n");
    QTest::addRow("lone cell") << QStringLiteral("<td>cell</td>\nafter\n");
    QTest::addRow("line without a line feed") << QStringLiteral("first\nunfinished line");
    QTest::addRow("tag across a line feed") << QStringLiteral("x <font\ncolor=red>red</font> <b\n>b</b>\n");
    QTest::addRow("paragraph") << QStringLiteral("<p>para</p>\nnext\n\n<p>two\n");
    QTest::addRow("heading and rule") << QStringLiteral("<h1>Title</h1>\ntext<hr>\nmore\n");
    QTest::addRow("list") << QStringLiteral("<ul><li>one\n<li>two</ul>\nafter\n");
    QTest::addRow("preformatted") << QStringLiteral("<pre>a   b\n  c</pre>\nd\n");
    QTest::addRow("style sheet") << QStringLiteral("<style>b { color: red }</style>\n<b>red\nbold</b>\n");
    QTest::addRow("stray less-than") << QStringLiteral("if a < b then\nc > d\n");
    QTest::addRow("unknown elements") << QStringLiteral("std::vector<int> v;\nmore <x y=1>z</x>\n");
    QTest::addRow("empty elements") << QStringLiteral("a<br>b<br/>c<img>d<b/>e\nf\n");
    QTest::addRow("quoted attributes") << QStringLiteral(
        "<font color=\"red\" title=\"a>b\">red</font> <a title='x>'>q</a>\n");
    QTest::addRow("blanks around tags") << QStringLiteral("  <b> x </b>  \n  y  \n \t\n<i>  </i> z\n");
    QTest::addRow("link") << QStringLiteral("<a href=\"x\">link\ntext</a>\n");
    QTest::addRow("carriage returns") << QStringLiteral("10%\r20%\r30%\r\ndone\r\n");
    QTest::addRow("block inside inline") << QStringLiteral("<b>x<p>y</b>z\nw\n");
}

// However the ticks and the view's pieces cut the log, the view shows what the
// whole page shows.
void TestLogMonitor::markupAcrossTicksAndPieces()
{
    QFETCH(QString, log);
    const QString whole = wholePageText(log);
    QTextEdit edit;
    edit.show();
    for (const int piece : { 3, 1 << 20 }) {
        for (int cut = 0; cut <= log.size(); ++cut) {
            edit.clear();
            QString kept;
            LogView view(&edit, kept);
            view.setPieceLengths(piece, 2 * piece, 1 << 20);
            view.append(log.left(cut));
            view.append(log.mid(cut));
            QTRY_VERIFY(view.isCaughtUp());
            const QString text = shownText(*edit.document());
            QVERIFY2(text == whole,
                     qPrintable(QStringLiteral("ticks cut at %1, pieces of %2:\n%3\nwhole:\n%4")
                                    .arg(cut)
                                    .arg(piece)
                                    .arg(text, whole)));
        }
    }
}

// Logs of random markup, cut at random places, against the whole page. Left
// out are lists, paragraphs, preformatted text and rules mixed at random: where
// they start or end a block in odd places (a paragraph inside preformatted
// text, a rule first in a table cell), the toolkit keeps or drops a blank or an
// empty line depending on what came before.
void TestLogMonitor::randomMarkupAcrossTicksAndPieces()
{
    const QStringList tokens {
        QStringLiteral("<b>"),
        QStringLiteral("</b>"),
        QStringLiteral("<i>"),
        QStringLiteral("</i>"),
        QStringLiteral("<font color=red>"),
        QStringLiteral("</font>"),
        QStringLiteral("<a href=y>"),
        QStringLiteral("</a>"),
        QStringLiteral("<x>"),
        QStringLiteral("<!--"),
        QStringLiteral("-->"),
        QStringLiteral("-"),
        QStringLiteral("&amp;"),
        QStringLiteral("&"),
        QStringLiteral("\n"),
        QStringLiteral("\n"),
        QStringLiteral("\n"),
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("\r"),
        QStringLiteral("word"),
        QStringLiteral("x"),
        QStringLiteral(">"),
        QStringLiteral("\""),
        QStringLiteral("<br>"),
        QStringLiteral("<table><tr><td>"),
        QStringLiteral("</td></tr></table>"),
    };
    QRandomGenerator random(4711);
    QTextEdit edit;
    edit.show();
    for (int round = 0; round < 1500; ++round) {
        QString log;
        const int count = 1 + int(random.bounded(24));
        for (int i = 0; i < count; ++i)
            log += tokens.at(int(random.bounded(tokens.size())));
        // An empty list item at the very end shows its bullet until text comes.
        log += QLatin1String("end");
        // Beyond the limits the view shows the text as it is (deepMarkup).
        if (!outsideMarkupFits(logPageText(log)))
            continue;
        const int cut = int(random.bounded(log.size() + 1));
        edit.clear();
        QString kept;
        LogView view(&edit, kept);
        const int piece = 1 + int(random.bounded(6));
        view.setPieceLengths(piece, 2 * piece, 1 << 20);
        view.append(log.left(cut));
        view.append(log.mid(cut));
        QTRY_VERIFY(view.isCaughtUp());
        const QString text = shownText(*edit.document());
        const QString whole = wholePageText(log);
        QVERIFY2(text == whole,
                 qPrintable(QStringLiteral("log %1 cut at %2, pieces of %3: shown, whole:\n%4")
                                .arg(QString::fromLatin1(
                                    QJsonDocument::fromVariant(QVariantList { log }).toJson(QJsonDocument::Compact)))
                                .arg(cut)
                                .arg(piece)
                                .arg(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { text, whole })
                                                           .toJson(QJsonDocument::Compact)))));
    }
}

// A hidden view lays nothing out; shown, it catches up with the latest log.
void TestLogMonitor::hiddenViewCatchesUpWhenShown()
{
    QTextEdit edit;
    edit.hide();
    QString log;
    LogView view(&edit, log);
    view.append(QStringLiteral("first\n"));
    view.append(QStringLiteral("second <b>bold</b>\nthird"));
    QCOMPARE(edit.document()->characterCount(), 1); // empty
    edit.show();
    QCOMPARE(shownText(*edit.document()), wholePageText(log));
    view.append(QStringLiteral(" line\n"));
    QCOMPARE(shownText(*edit.document()), wholePageText(QStringLiteral("first\nsecond <b>bold</b>\nthird line\n")));
}

// Shown on a long log, the view catches up a piece per turn of the event loop,
// lays nothing out while hidden again, takes the ticks that come meanwhile, and
// ends with all of the log.
void TestLogMonitor::catchUpLeavesTheEventLoopTurns()
{
    QTextEdit edit;
    edit.resize(400, 300);
    edit.hide();
    QString kept;
    LogView view(&edit, kept);
    QString log = plainLines(2 * 1024 * 1024);
    view.append(log);
    QSignalSpy caughtUp(&view, &LogView::caughtUp);
    int turns = 0;
    QTimer turnCounter;
    connect(&turnCounter, &QTimer::timeout, &edit, [&] { ++turns; });
    turnCounter.start(0);

    edit.show();
    QVERIFY(!view.isCaughtUp());
    QTRY_VERIFY(turns >= 2);
    QVERIFY(!view.isCaughtUp());

    const QString more = QStringLiteral("more <b>lines</b>\nand a tail");
    log += more;
    view.append(more);
    edit.hide();
    const int blocks = edit.document()->blockCount();
    QTRY_VERIFY(turns >= 6);
    QCOMPARE(edit.document()->blockCount(), blocks);

    edit.show();
    QTRY_VERIFY_WITH_TIMEOUT(view.isCaughtUp(), 60000);
    QCOMPARE(caughtUp.count(), 1);
    QCOMPARE(shownText(*edit.document()), wholePageText(log));
}

// A log taller than the toolkit can lay out is shown from where it fits: the
// view drops its oldest lines and ends with the log's last ones. Here "too
// tall" is 20,000 pixels, about a thousand lines.
void TestLogMonitor::tallLogShowsItsEnd()
{
    QTextEdit edit;
    edit.resize(400, 300);
    edit.show();
    QString kept;
    const qreal mostHeight = 20000;
    LogView view(&edit, kept, mostHeight);
    QString log = plainLines(200 * 1024);
    view.append(log);
    QTRY_VERIFY_WITH_TIMEOUT(view.isCaughtUp(), 60000);
    const QString more = plainLines(20 * 1024);
    log += more;
    view.append(more);
    QTRY_VERIFY_WITH_TIMEOUT(view.isCaughtUp(), 60000);

    // Dropped before each piece is added, so never more than a piece over.
    QVERIFY(edit.document()->size().height() < 2 * mostHeight);
    const QString shown = edit.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    QVERIFY(shown.size() < log.size() / 2);
    QVERIFY(log.endsWith(shown));
    QCOMPARE(log.at(log.size() - shown.size() - 1), QLatin1Char('\n'));
    // What it dropped, it no longer holds.
    QCOMPARE(kept, shown);
    QCOMPARE(view.start(), log.size() - shown.size());
}

// The view keeps the log's end, from a line's start, and shows that as the
// whole page shows it.
void TestLogMonitor::viewKeepsTheLogsEnd()
{
    QTextEdit edit;
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    view.setPieceLengths(64, 128, 1024);
    view.setKeptLength(4096);
    QString log;
    for (int i = 0; i < 400; ++i) {
        const QString line = QStringLiteral("<b>step</b> %1 of the run\n").arg(i);
        log += line;
        view.append(line);
        QVERIFY(kept.size() <= 2 * 4096 + 1024);
    }
    QTRY_VERIFY(view.isCaughtUp());
    QVERIFY(log.endsWith(kept));
    QCOMPARE(view.start(), log.size() - kept.size());
    QCOMPARE(log.at(int(view.start()) - 1), QLatin1Char('\n'));
    QCOMPARE(shownText(*edit.document()), wholePageText(kept));

    // A change before what it keeps: it starts again from there.
    view.replaceFrom(10, QStringLiteral("again\n"));
    QCOMPARE(kept, QStringLiteral("again\n"));
    QCOMPARE(view.start(), 10);
    QCOMPARE(shownText(*edit.document()), wholePageText(kept));
}

void TestLogMonitor::hostileShapes_data()
{
    QTest::addColumn<QByteArrayList>("ticks"); // what the script printed between ticks

    QByteArrayList longLine, progress, shortLines, boldLine;
    for (int i = 0; i < 24; ++i) {
        longLine << QByteArray(10 * 1024, 'y');
        QByteArray steps;
        while (steps.size() < 10 * 1024)
            steps += "\r  " + QByteArray::number(steps.size() % 100) + "% [#######.......] 12.3 MB/s";
        progress << steps;
        boldLine << (i == 0 ? QByteArray("<b>") : QByteArray()) + QByteArray(10 * 1024, 'z');
    }
    for (int i = 0; i < 3; ++i)
        shortLines << QByteArray(2 * 100 * 1000, 'x').replace("xx", "x\n");
    QTest::addRow("a line without a line feed") << longLine;
    QTest::addRow("a progress bar drawn with carriage returns") << progress;
    QTest::addRow("a bold line without a line feed") << boldLine;
    QTest::addRow("many one-character lines") << shortLines;
}

// Whatever the shape of the output, a tick lays out again no more than the end
// of what the view showed (a line growing without a line feed is extended,
// not laid out again whole), no block grows beyond a few thousand characters
// or a hundred lines, and the view ends showing the whole page.
void TestLogMonitor::hostileShapes()
{
    QFETCH(QByteArrayList, ticks);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, QByteArray()));
    QTextEdit edit;
    edit.resize(490, 300);
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    LogMonitor monitor(raw, view, dir.path());
    QByteArray log;
    for (const QByteArray &printed : ticks) {
        // Blocks laid out before the tick keep their mark unless laid out again.
        QTextDocument *document = edit.document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.setUserState(1);
        const int before = document->blockCount();
        log += printed;
        QVERIFY(applyStep(raw, LogStep { LogStep::Append, printed }));
        QCOMPARE(monitor.tick(false).end, RunEnd::None);
        QTRY_VERIFY_WITH_TIMEOUT(view.isCaughtUp(), 60000);
        int unmarked = 0;
        for (QTextBlock block = document->begin(); block.blockNumber() < before - 1; block = block.next())
            unmarked += block.userState() != 1;
        QCOMPARE(unmarked, 0);
        for (QTextBlock block = document->begin().next(); block.isValid(); block = block.next()) {
            QVERIFY2(block.length() <= 4 * 1024 + 64, qPrintable(QString::number(block.length())));
            QVERIFY(block.text().count(QChar::LineSeparator) <= 128);
        }
    }
    QCOMPARE(kept, QString::fromUtf8(log));
    QTextDocument whole;
    whole.setHtml(logPageText(kept));
    QCOMPARE(shownText(*edit.document()).section(QLatin1Char('\n'), 1), shownText(whole));
}

void TestLogMonitor::deepMarkup_data()
{
    QTest::addColumn<QByteArray>("open"); // repeated `depth` times on one line
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("shownFirst"); // the details shown before the line comes, or after

    const struct
    {
        const char *open;
        int depth;
    } kinds[] = { { "<table><tr><td>", 5000 }, { "<table><tr><td>", 1000 },
                  { "<table><tr><td>", 30 },   { "<ul><li>", 20000 },
                  { "<ol><li>", 20000 },       { "<blockquote>", 20000 },
                  { "<div>", 20000 },          { "<dl><dd>", 20000 },
                  { "<span>", 50000 },         { "<b>", 50000 },
                  { "<x-y>", 50000 },          { "<td></tr>", 5000 } };
    for (const bool shownFirst : { true, false }) {
        for (const auto &kind : kinds)
            QTest::addRow("%s %d deep, %s", kind.open, kind.depth, shownFirst ? "shown" : "shown after")
                << QByteArray(kind.open) << kind.depth << shownFirst;
    }
}

// Markup nested deeper than the toolkit lays out safely, printed by a script:
// tables in tables crashed the installer from 30 deep, and held it for minutes
// at 1,000. In a child process, so that a crash fails this row only.
void TestLogMonitor::deepMarkup()
{
    QFETCH(QByteArray, open);
    QFETCH(int, depth);
    QFETCH(bool, shownFirst);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DEEP_MARKUP_OPEN"), QString::fromLatin1(open));
    environment.insert(QStringLiteral("DEEP_MARKUP_DEPTH"), QString::number(depth));
    environment.insert(QStringLiteral("DEEP_MARKUP_SHOWN_FIRST"), shownFirst ? QStringLiteral("1") : QString());
    const QString failure = testChildFailure(QStringLiteral("shown"), environment);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestLogMonitor::copyPathTaken_data()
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
void TestLogMonitor::copyPathTaken()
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
        QVERIFY(logCopy.replaceEnd(0, "the log\n"));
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
    QVERIFY(logCopy.replaceEnd(0, "more\n"));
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
        QVERIFY(logCopy.replaceEnd(0, "end\n"));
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
void TestLogMonitor::copyGrowsAtItsEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("installer.html"));
    LogCopy copy(path);
    QVERIFY(copy.replaceEnd(0, "<p>a</p>"));
    QVERIFY(copy.replaceEnd(4, "b</p>"));
    QCOMPARE(readFile(path), QByteArray("<p>ab</p>"));

    QVERIFY(QFile::remove(path));
    QVERIFY(copy.replaceEnd(4, "c</p>"));
    QCOMPARE(readFile(path), QByteArray("<p>abc</p>"));

    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(writeFile(other, "another file of the same user"));
    QVERIFY(QFile::remove(path) && QFile::rename(other, path));
    QVERIFY(copy.replaceEnd(4, "d</p>"));
    QCOMPARE(readFile(path), QByteArray("<p>abcd</p>"));
    QCOMPARE(copy.path(), path);
}

// The view's first line says where the copies are, also when one of them had
// to go to a folder of its own; the copies hold the log, the marker removed.
void TestLogMonitor::viewSaysWhereTheCopiesAre()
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
    QCOMPARE(monitor.tick(false).end, RunEnd::Finished);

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
void TestLogMonitor::copiesNowhere()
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
    QCOMPARE(monitor.tick(false).end, RunEnd::Aborted);
    QCOMPARE(kept, QStringLiteral("ok\n"));
    QCOMPARE(monitor.logCopyPath(), QString());
    QCOMPARE(edit.document()->firstBlock().text(),
             QStringLiteral("This log is also written to (could not be written) and (could not be written), "
                            "readable only by you."));
}

// deepMarkup's child: the line through the monitor into a view, which shows it
// as the text it is, tags and all, and the log's next line as markup again.
class DeepMarkupChild : public QObject
{
    Q_OBJECT

private slots:
    void shown();
};

void DeepMarkupChild::shown()
{
    const QByteArray open = qgetenv("DEEP_MARKUP_OPEN");
    const int depth = qEnvironmentVariableIntValue("DEEP_MARKUP_DEPTH");
    const bool shownFirst = qEnvironmentVariableIsSet("DEEP_MARKUP_SHOWN_FIRST")
        && !qEnvironmentVariableIsEmpty("DEEP_MARKUP_SHOWN_FIRST");
    QVERIFY(!open.isEmpty() && depth > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    QVERIFY(writeFile(raw, QByteArray()));
    QTextEdit edit;
    edit.resize(490, 300);
    if (shownFirst)
        edit.show();
    QString kept;
    LogView view(&edit, kept);
    LogMonitor monitor(raw, view, dir.path());
    QVERIFY(applyStep(raw, LogStep { LogStep::Append, open.repeated(depth) + "served\n" }));
    QCOMPARE(monitor.tick(false).end, RunEnd::None);
    edit.show();
    QTRY_VERIFY_WITH_TIMEOUT(view.isCaughtUp(), 30000);
    const QString shown = edit.toPlainText();
    QVERIFY(shown.contains(QString::fromLatin1(open.left(open.indexOf('>') + 1))));
    QVERIFY(shown.contains(QLatin1String("served")));
}

INSTALLER_TEST_MAIN_WITH_CHILD(TestLogMonitor, DeepMarkupChild)
#include "tst_logmonitor.moc"
