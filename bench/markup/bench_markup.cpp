// How long the toolkit takes to show outside markup, by kind of element,
// nesting depth and length: the figures behind the limits in
// common/outsidetext.h. Each case runs in a child process of its own, since
// deep nesting crashes or hangs the toolkit.
//
//   bench_markup [--limits]           the table of kinds and depths, then the
//                                     costliest shapes that fit the limits
//                                     (--limits: those alone)
//   bench_markup --one VIEW KIND DEPTH COPIES [LINE] | --one VIEW file PATH
//                                     one case (run by the tables)
#include "common/outsidetext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>

#include <algorithm>

#include <cstdio>

namespace {

// One row of the depth table. The name doubles as the argument by which a child process finds the
// row again, so it must be unique in the table. An empty close leaves the elements open at the end
// of the text.
struct Kind
{
    const char *name;
    const char *open;
    const char *close;
};

// The elements that nest in the toolkit's importer, and two that it does not know.
const Kind kinds[] = {
    { "table", "<table><tr><td>", "</td></tr></table>" },
    { "table-tight", "<table><td>", "</td></table>" },
    { "ul", "<ul><li>", "</li></ul>" },
    { "ol", "<ol><li>", "</li></ol>" },
    { "ul-unclosed", "<ul><li>", "" },
    { "blockquote", "<blockquote>", "</blockquote>" },
    { "div", "<div>", "</div>" },
    { "dl", "<dl><dd>", "</dd></dl>" },
    { "span", "<span>", "</span>" },
    { "b", "<b>", "</b>" },
    { "font", "<font size=\"+1\">", "</font>" },
    { "a", "<a href=\"#x\">", "</a>" },
    { "pre", "<pre>", "</pre>" },
    { "h1", "<h1>", "</h1>" },
    { "unknown", "<x-tag>", "</x-tag>" },
    { "unclosed-div", "<div>", "" },
};

// Returns a pointer into the constant table, or null for a name not in it. The child turns null
// into exit code 2, which the parent reports the same way as a crash.
const Kind *kindNamed(const QString &name)
{
    for (const Kind &kind : kinds) {
        if (name == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

const QString defaultLine = QStringLiteral("The licensee agrees to the terms set out in this section.");

// `copies` structures of the kind side by side, each `depth` deep, with a
// line of text at the bottom of each.
QString markup(const Kind &kind, int depth, int copies, const QString &line)
{
    // With ul, depth 2 and 3 copies, one is <ul><li><ul><li>, the line, then </li></ul></li></ul>,
    // and the result is that text three times. Each close string already lists its tags in
    // reverse, so repeating it whole closes the levels from the inside out.
    QString one;
    for (int i = 0; i < depth; ++i)
        one += QLatin1String(kind.open);
    one += line;
    for (int i = 0; i < depth; ++i)
        one += QLatin1String(kind.close);
    QString all;
    all.reserve(one.size() * copies);
    for (int i = 0; i < copies; ++i)
        all += one;
    return all;
}

// Shows the markup as the wizard does and reports milliseconds until it is
// laid out and painted.
int runOne(int argc, char *argv[])
{
    // Must come before the QApplication is made, because the platform plugin is chosen in its
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Index 1 is --one, 2 the view and 3 the kind or the word file. An argument left out reads as
    // an empty string, so a missing depth or count becomes 0; only the line has a default.
    const QStringList arguments = QCoreApplication::arguments();
    const QString view = arguments.value(2);
    QString text;
    if (arguments.value(3) == QLatin1String("file")) {
        QFile file(arguments.value(4));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        text = QString::fromUtf8(file.readAll());
    } else {
        const Kind *kind = kindNamed(arguments.value(3));
        if (!kind)
            return 2;
        text = markup(*kind, arguments.value(4).toInt(), arguments.value(5).toInt(), arguments.value(6, defaultLine));
    }

    // Started once the text is ready, so reading the file or building the markup is not counted,
    // while creating the widget is.
    QElapsedTimer timer;
    timer.start();
    if (view == QLatin1String("label")) {
        QLabel label;
        label.setTextFormat(Qt::RichText);
        label.setWordWrap(true);
        label.setText(text);
        label.resize(700, 300);
        label.show();
        // Grabbing renders the widget into a pixmap, which forces layout and painting now instead
        // of in a later turn of the event loop.
        label.grab();
    } else {
        QTextEdit edit;
        edit.setDocument(new OutsideTextDocument(&edit));
        edit.resize(700, 400);
        edit.show();
        edit.setHtml(text);
        edit.grab();
        // The rest of the document is laid out in later turns of the event loop.
        edit.document()->size();
        QApplication::processEvents();
    }
    // The parent parses the whole of standard output as one number, so nothing else may be printed
    // there in this mode.
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

// A negative time marks a failed run, and callers test for that rather than reading the text,
// which is only for display.
struct Result
{
    QString text; // milliseconds, "crash" or "> N s"
    qint64 milliseconds = -1;
};

// Starts this same program with the given arguments and waits for at most limitSeconds. A child
// that overruns is killed and then waited for again, so that it is gone before the next case
// starts and cannot disturb its timing.
Result run(const QStringList &arguments, int limitSeconds)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Result result;
    if (!child.waitForFinished(limitSeconds * 1000)) {
        child.kill();
        child.waitForFinished();
        result.text = QStringLiteral("> %1 s").arg(limitSeconds);
        return result;
    }
    // A signal and a non-zero exit code count alike, so an unknown kind or an unreadable file also
    // shows as a crash.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        result.text = QStringLiteral("crash");
        return result;
    }
    result.milliseconds = child.readAllStandardOutput().trimmed().toLongLong();
    result.text = QString::number(result.milliseconds);
    return result;
}

// Passes no line, so the child falls back on the default sentence.
Result measure(const QString &view, const Kind &kind, int depth, int copies, int limitSeconds)
{
    return run(
        { QStringLiteral("--one"), view, QLatin1String(kind.name), QString::number(depth), QString::number(copies) },
        limitSeconds);
}

// Hands over a path instead of the markup, which keeps text as long as the limit off the command
// line.
Result measureFile(const QString &view, const QString &path, int limitSeconds)
{
    return run({ QStringLiteral("--one"), view, QStringLiteral("file"), path }, limitSeconds);
}

} // namespace

// Repeats the unit as often as fits between prefix and suffix, rounding down. Were the limit 1000,
// a prefix of 7, a suffix of 8 and a unit of 49 would give 985 / 49 = 20 units and 995 characters.
// At least one unit is used, even if that goes over the limit.
QString filled(const QString &prefix, const QString &unit, const QString &suffix)
{
    const int count = qMax(1, int((outsideMarkupMaximumLength - prefix.size() - suffix.size()) / unit.size()));
    return prefix + unit.repeated(count) + suffix;
}

QString nestedIn(const QString &open, const QString &close, int depth, const QString &inner)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

// The costliest shapes found that still fit the limits, each as long as they allow.
QList<QPair<QString, QString>> shapesAtTheLimits()
{
    // The trailing space keeps repeated sentences apart, so that lines can wrap between them.
    const QString sentence = defaultLine + QLatin1Char(' ');
    const QString table = QStringLiteral("<table><tr><td>");
    const QString tableEnd = QStringLiteral("</td></tr></table>");
    // One table level is three elements (table, tr, td) and 33 characters of tags, 15 to open and
    // 18 to close. Hence the 33 * tables taken off the room for text below, and the 3 * tables
    // taken off the depth left for the div elements around them. A list level is two elements,
    // hence depth / 2.
    const int tables = outsideMarkupMaximumTableDepth;
    const int depth = outsideMarkupMaximumDepth;
    // Rounds down, so the copies together never exceed the maximum length; a single structure
    // longer than that would give an empty string.
    const auto copies = [](const QString &one) { return one.repeated(outsideMarkupMaximumLength / one.size()); };
    const auto text = [&](int room) { return sentence.repeated(qMax(1, room / sentence.size())); };
    return {
        { QStringLiteral("paragraphs"),
          filled(QString(), QStringLiteral("<p>") + sentence + QStringLiteral("</p>"), QString()) },
        { QStringLiteral("plain words"), filled(QString(), sentence, QString()) },
        { QStringLiteral("text in tables, deepest"),
          nestedIn(table, tableEnd, tables, text(outsideMarkupMaximumLength - 33 * tables)) },
        { QStringLiteral("deepest tables, side by side"), copies(nestedIn(table, tableEnd, tables, sentence)) },
        { QStringLiteral("one table of two columns"),
          filled(QStringLiteral("<table>"), QStringLiteral("<tr><td>%1</td><td>%1</td></tr>").arg(sentence),
                 QStringLiteral("</table>")) },
        { QStringLiteral("one table of small cells"),
          filled(QStringLiteral("<table>"), QStringLiteral("<tr><td>x</td><td>x</td><td>x</td><td>x</td></tr>"),
                 QStringLiteral("</table>")) },
        { QStringLiteral("deepest lists, side by side"),
          copies(nestedIn(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), depth / 2, sentence)) },
        { QStringLiteral("deepest pre, side by side"),
          copies(nestedIn(QStringLiteral("<pre>"), QStringLiteral("</pre>"), depth, sentence)) },
        { QStringLiteral("text in tables in lists"),
          nestedIn(QStringLiteral("<div>"), QStringLiteral("</div>"), depth - 3 * tables,
                   nestedIn(table, tableEnd, tables, text(outsideMarkupMaximumLength - 33 * tables - 11 * depth))) },
    };
}

// The --one check comes first because the tables run this same program as their child: that call
// shows one case and exits, while the parent only starts children and prints their results.
int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--one") == 0)
        return runOne(argc, argv);
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    const int limitSeconds = 20;

    // --limits: the shapes at the limits alone.
    const bool limitsOnly = argc > 1 && qstrcmp(argv[1], "--limits") == 0;
    for (const char *view : { "view", "label" }) {
        if (limitsOnly)
            break;
        out << "== " << view << ": milliseconds to show one structure nested DEPTH deep\n";
        const QList<int> depths = { 16, 32, 64, 128, 256, 512, 1000, 2000, 5000 };
        // A field width stays set until it is changed, so it goes back to 0 before each line end;
        // otherwise the line feed itself would be padded.
        out << qSetFieldWidth(14) << Qt::left << "kind";
        for (int depth : depths)
            out << qSetFieldWidth(9) << depth;
        out << qSetFieldWidth(0) << Qt::endl;
        for (const Kind &kind : kinds) {
            // Flushed after every cell, since the next one may take up to the 20 seconds allowed.
            out << qSetFieldWidth(14) << kind.name << qSetFieldWidth(9) << Qt::flush;
            bool gaveUp = false;
            for (int depth : depths) {
                if (gaveUp) {
                    out << "-" << Qt::flush;
                    continue;
                }
                const Result result = measure(QLatin1String(view), kind, depth, 1, limitSeconds);
                out << result.text << Qt::flush;
                // After the first crash or timeout the deeper cases of this kind are skipped. A
                // failure at 512 leaves a dash under 1000, 2000 and 5000.
                gaveUp = result.milliseconds < 0;
            }
            out << qSetFieldWidth(0) << Qt::endl;
        }
    }

    out << "== the costliest shapes within the limits (" << outsideMarkupMaximumLength << " characters, "
        << outsideMarkupMaximumDepth << " elements, " << outsideMarkupMaximumTableDepth
        << " tables deep): milliseconds, median of 3\n";
    QTemporaryDir folder;
    for (const auto &[name, text] : shapesAtTheLimits()) {
        // Each shape reuses the same path; opening for writing empties the file first.
        const QString path = folder.filePath(QStringLiteral("shape.html"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return 1;
        // Closing writes out what is still buffered, so the children started below read the
        // complete shape.
        file.close();
        out << qSetFieldWidth(32) << Qt::left << name << qSetFieldWidth(0)
            << (outsideMarkupFits(text) ? "fits " : "DOES NOT FIT ") << Qt::flush;
        for (const char *view : { "view", "label" }) {
            QList<qint64> times;
            QString failure;
            // One failure ends the rounds and is printed in place of a time. Otherwise there are
            // three times, and the middle one after sorting is the median: 40, 55 and 41 give 41.
            for (int round = 0; round < 3 && failure.isEmpty(); ++round) {
                const Result result = measureFile(QLatin1String(view), path, limitSeconds);
                if (result.milliseconds < 0)
                    failure = result.text;
                times.append(result.milliseconds);
            }
            std::sort(times.begin(), times.end());
            out << view << ' ' << (failure.isEmpty() ? QString::number(times.at(1)) : failure) << "  " << Qt::flush;
        }
        out << Qt::endl;
    }

    return 0;
}
