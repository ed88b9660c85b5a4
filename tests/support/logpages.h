#pragma once

#include <QString>

class LogView;
class QTextDocument;

// What a document shows, so that a view built piece by piece compares with one
// set whole: its text with both kinds of line break as "\n" (a block that goes
// on with the line before it adds none), each change of character format as
// "[properties]" (line breaks carry none that shows), and the blocks inside
// tables and lists marked.
QString shownText(const QTextDocument &document);

// What the log's page shows when set whole, as shownText() gives it.
QString wholePageText(const QString &log);

// Lines like those an unpacking archive writes, with nothing to collapse.
QString plainLines(int length);

// Turns the event loop until the view shows all it keeps, at most `mostTurns`
// times: the view lays out a few milliseconds' worth a turn, so how many turns
// that takes depends on the machine. True when it got there.
[[nodiscard]] bool catchUp(const LogView &view, int mostTurns = 1000000);
