#pragma once

#include <QByteArray>
#include <QString>

class QFont;

// Lines like those an unpacking archive writes, numbered on from counter:
// `size` bytes, the last line cut where they end.
QByteArray archiveLogLines(qint64 size, qint64 &counter);

// Milliseconds to lay out every line of `text` once at this font and width with
// QTextLayout alone: what no view that shows the lines can skip.
double layOutLinesMs(const QString &text, const QFont &font, qreal width);
// The milliseconds a QTextDocument takes to hold the text and lay it out once
// at that width, in blocks of 128 lines.
double layOutDocumentMs(const QString &text, const QFont &font, qreal width);
