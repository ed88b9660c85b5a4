#include "install/log/installationlog.h"
#include "install/log/logdecoder.h"
#include "install/log/logmonitor.h"
#include "install/log/logview.h"
#include "support/logpages.h"
#include "support/rawlog.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>

Q_DECLARE_METATYPE(RunEnd)

namespace {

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

// The raw log followed tick by tick: its decoding, its end and the marker's
// removal, and the copies and view that the monitor feeds.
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
    void deepMarkup_data();
    void deepMarkup();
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
        tick = tickToEnd(monitor, archiveGone && i == steps.size() - 1);
        QVERIFY(tick.readToEnd);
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
    const LogTick tick = tickToEnd(monitor);
    QVERIFY(tick.readToEnd);
    QCOMPARE(tick.end, RunEnd::None);
    edit.show();
    QVERIFY(catchUp(view));
    const QString shown = edit.toPlainText();
    QVERIFY(shown.contains(QString::fromLatin1(open.left(open.indexOf('>') + 1))));
    QVERIFY(shown.contains(QLatin1String("served")));
}

INSTALLER_TEST_MAIN_WITH_CHILD(TestLogMonitor, DeepMarkupChild)
#include "tst_logmonitor.moc"
