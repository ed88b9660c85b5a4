#pragma once

#include <QString>
#include <QVector>

enum class RunEnd { None, Finished, Aborted };

QString finishedMarker();
QString abortedMarker();

// Whether a marker ends the log: the markers count only as the very last
// text, with one trailing line feed allowed, in any case. Only the log's last
// characters are needed; `recent` holds at least markerReach of them (or all).
static constexpr int markerReach = 17;
bool endsWithMarker(const QString &recent, const QString &marker);

// Decides about the end from the log's last characters: the last marker
// decides; `archiveGone` ends an online run as finished when none does.
RunEnd runEnd(const QString &recent, bool archiveGone);

// Removes every occurrence of a marker from text that streams through it, in
// any case, with the result of repeating "remove every occurrence, from the
// left" until none is left (a removal can join the text around it into
// another occurrence). Each round is a stage that passes on what cannot be
// part of an occurrence; a stage after it exists once it removed one. It holds
// a marker's length per stage, whatever the length of the text.
class MarkerRemoval
{
public:
    explicit MarkerRemoval(const QString &marker);

    // Appends to `out` the text that is final.
    void add(QStringView text, QString &out);
    // The end of the text: what is still held is final.
    void finish(QString &out);

private:
    struct Stage
    {
        QString held; // a beginning of the marker, not yet passed on
    };
    void addTo(int stage, QChar c, QString &out);
    void passOn(int stage, QChar c, QString &out);
    bool beginsMarker(const QString &text) const;

    QString folded; // the marker, case folded
    QVector<Stage> stages;
    QString pending; // the last stage's last characters, which a new stage may take
};

// A place in the log and in its two copies.
struct LogPlace
{
    qint64 text = 0; // characters of the log before it
    qint64 logBytes = 0; // bytes of installer.log before it
    qint64 pageBytes = 0; // bytes of installer.html before it
};

// Follows where a marker first occurs in the streaming log, so that its
// removal can start there rather than at the log's start: the last place, at
// the start of a piece of text added, where no beginning of the marker was
// open. Everything before it is the same after the removal. (The marker starts
// with a character that no other folds to, as both markers do.)
class MarkerStart
{
public:
    explicit MarkerStart(const QString &marker);

    // `text` follows the log's first `at.text` characters.
    void add(const LogPlace &at, QStringView text);

    bool found() const { return occurred; }
    // Where the removal can start: a place given to add(), or the log's start.
    LogPlace safeStart() const { return start; }

private:
    QString folded;
    int matched = 0; // characters of the marker matched at the end
    bool occurred = false;
    LogPlace start;
};

// The log as one HTML page: line feeds become <br>, markup is left as markup.
QString logPageText(const QString &log);

// The page is its head, the lines of the log and its tail, so a page that grows
// with the log is rewritten from where its tail starts.
QLatin1String logPageHead();
QString logPageLines(const QString &text);
// The same from the text's UTF-8 bytes, as the page copy holds them.
QByteArray logPageLines(const QByteArray &utf8);
QLatin1String logPageTail();
