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
// at that width, in blocks of 128 lines (the view's pieces): what a view built
// on the toolkit's document costs at least.
double layOutDocumentMs(const QString &text, const QFont &font, qreal width);
// The same with a block for each line, as the text set whole as plain text is
// held: about one and a half times the cost of blocks of 128 lines.
double layOutDocumentLinePerBlockMs(const QString &text, const QFont &font, qreal width);
