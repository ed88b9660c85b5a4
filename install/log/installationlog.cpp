#include "installationlog.h"

#include <algorithm>
#include <cstring>

QString finishedMarker()
{
    return QStringLiteral("*** FINISHED ***");
}

QString abortedMarker()
{
    return QStringLiteral("*** ABORTED ***");
}

bool endsWithMarker(const QString &recent, const QString &marker)
{
    return recent.endsWith(marker, Qt::CaseInsensitive)
        || recent.endsWith(marker + QLatin1Char('\n'), Qt::CaseInsensitive);
}

RunEnd runEnd(const QString &recent, bool archiveGone)
{
    if (endsWithMarker(recent, finishedMarker()))
        return RunEnd::Finished;
    if (endsWithMarker(recent, abortedMarker()))
        return RunEnd::Aborted;
    return archiveGone ? RunEnd::Finished : RunEnd::None;
}

// As a case-insensitive comparison compares: character by character, folded.
static QChar caseFolded(QChar c)
{
    if (c.unicode() < 0x80)
        return c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 0x20) : c;
    return c.toCaseFolded();
}

MarkerRemoval::MarkerRemoval(const QString &marker)
    : folded(marker.toCaseFolded())
    , stages(1)
{
}

bool MarkerRemoval::beginsMarker(const QString &text) const
{
    for (int i = 0; i < text.size(); ++i) {
        if (caseFolded(text.at(i)) != folded.at(i))
            return false;
    }
    return true;
}

void MarkerRemoval::add(QStringView text, QString &out)
{
    for (const QChar c : text)
        addTo(0, c, out);
}

// A stage finds the leftmost occurrence, removes it and looks on after it: a
// character that no occurrence can start at is passed on.
void MarkerRemoval::addTo(int stage, QChar c, QString &out)
{
    stages[stage].held += c;
    if (stages[stage].held.size() == folded.size() && beginsMarker(stages[stage].held)) {
        stages[stage].held.clear();
        if (stage + 1 == stages.size()) {
            // The last stage removed its first: the next round reads what it
            // passed on so far, of which only the end can begin an occurrence.
            Stage next;
            for (int from = std::max(0, int(pending.size()) - int(folded.size()) + 1); from < pending.size(); ++from) {
                if (beginsMarker(pending.mid(from))) {
                    next.held = pending.mid(from);
                    pending.truncate(from);
                    break;
                }
            }
            stages.append(next);
        }
        return;
    }
    while (!stages[stage].held.isEmpty() && !beginsMarker(stages[stage].held)) {
        const QChar first = stages[stage].held.at(0);
        stages[stage].held.remove(0, 1);
        passOn(stage, first, out);
    }
}

void MarkerRemoval::passOn(int stage, QChar c, QString &out)
{
    if (stage + 1 < stages.size()) {
        addTo(stage + 1, c, out);
        return;
    }
    // Held back until no later round can take it.
    pending += c;
    if (pending.size() >= folded.size()) {
        const int final = int(pending.size()) - int(folded.size()) + 1;
        out += pending.left(final);
        pending.remove(0, final);
    }
}

void MarkerRemoval::finish(QString &out)
{
    for (int stage = 0; stage < stages.size(); ++stage) {
        const QString held = stages.at(stage).held;
        stages[stage].held.clear();
        for (const QChar c : held)
            passOn(stage, c, out);
    }
    out += pending;
    pending.clear();
}

MarkerStart::MarkerStart(const QString &marker)
    : folded(marker.toCaseFolded())
{
}

void MarkerStart::add(const LogPlace &at, QStringView text)
{
    if (occurred)
        return;
    if (matched == 0)
        start = at;
    for (int i = 0; i < text.size(); ++i) {
        // Most of a log begins no marker: on to the next character that can.
        if (matched == 0) {
            i = int(text.indexOf(folded.at(0), i));
            if (i < 0)
                return;
        }
        // The longest beginning of the marker that the text ends with.
        const QChar f = caseFolded(text.at(i));
        while (matched > 0 && folded.at(matched) != f) {
            // Fall back to a shorter beginning that the text also ends with.
            int shorter = matched - 1;
            while (shorter > 0
                   && QStringView(folded).left(shorter) != QStringView(folded).mid(matched - shorter, shorter))
                --shorter;
            matched = shorter;
        }
        if (folded.at(matched) == f)
            ++matched;
        if (matched == folded.size()) {
            occurred = true;
            return;
        }
    }
}

QLatin1String logPageHead()
{
    return QLatin1String("<html><body>");
}

QString logPageLines(const QString &text)
{
    // Built in one pass: QString::replace is slow with thousands of line feeds.
    const QLatin1String lineBreak("<br>");
    QString lines;
    lines.reserve(text.size() + text.count(QLatin1Char('\n')) * 3);
    int start = 0;
    for (int end = text.indexOf(QLatin1Char('\n')); end >= 0; end = text.indexOf(QLatin1Char('\n'), start)) {
        lines.append(text.constData() + start, end - start);
        lines += lineBreak;
        start = end + 1;
    }
    lines.append(text.constData() + start, text.size() - start);
    return lines;
}

QByteArray logPageLines(const QByteArray &utf8)
{
    // A line feed is never part of a longer UTF-8 sequence.
    QByteArray lines;
    lines.reserve(utf8.size() + utf8.count('\n') * 3);
    const char *start = utf8.constData();
    const char *end = start + utf8.size();
    while (start < end) {
        const char *lineFeed = static_cast<const char *>(memchr(start, '\n', size_t(end - start)));
        if (!lineFeed) {
            lines.append(start, int(end - start));
            break;
        }
        lines.append(start, int(lineFeed - start));
        lines.append("<br>", 4);
        start = lineFeed + 1;
    }
    return lines;
}

QLatin1String logPageTail()
{
    return QLatin1String("</body></html>");
}

QString logPageText(const QString &log)
{
    return logPageHead() + logPageLines(log) + logPageTail();
}
