/*
 * Makes numbered log text of an exact byte size and times toolkit layout of such text, either line
 * by line with QTextLayout or as a whole QTextDocument. Both document timings share one helper
 * that differs only in how many lines go into a block.
 */
#include "loglines.h"

#include <QElapsedTimer>
#include <QFont>
#include <QTextDocument>
#include <QTextLayout>

QByteArray archiveLogLines(qint64 size, qint64 &counter)
{
    QByteArray text;
    text.reserve(int(size) + 64);
    // A line is 46 bytes while the number has eight digits, so 10240 bytes take 223 lines, the
    // last cut to 28 bytes. The counter has moved past the cut line, and the next call's text runs
    // on from it without a line feed.
    while (text.size() < size)
        text += "x usr/share/tessaline/lib/module-" + QByteArray::number(counter++).rightJustified(8, '0') + ".dat\n";
    text.truncate(int(size));
    return text;
}

double layOutLinesMs(const QString &text, const QFont &font, qreal width)
{
    QElapsedTimer timer;
    timer.start();
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QTextLayout layout(text.mid(start, end - start), font);
        layout.beginLayout();
        while (layout.createLine().isValid())
            layout.lineAt(layout.lineCount() - 1).setLineWidth(width);
        layout.endLayout();
        start = end + 1;
    }
    return timer.nsecsElapsed() / 1e6;
}

// The text in blocks of `linesPerBlock` lines, set whole and laid out once.
static double layOutDocumentInBlocksMs(const QString &text, const QFont &font, qreal width, int linesPerBlock)
{
    QString blocks = text;
    int lines = 0;
    for (QChar &c : blocks) {
        // A line separator breaks the line without starting a block. At 128, line feeds 128, 256
        // and so on stay; at 1, each one stays.
        if (c == QLatin1Char('\n') && ++lines % linesPerBlock != 0)
            c = QChar::LineSeparator;
    }
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    document.setDefaultFont(font);
    document.setTextWidth(width);
    // Set as plain text, each line feed left starts a block.
    document.setPlainText(blocks);
    // Counting the pages lays the whole document out.
    if (document.pageCount() < 1)
        qWarning("the document laid out no page");
    return timer.nsecsElapsed() / 1e6;
}

double layOutDocumentMs(const QString &text, const QFont &font, qreal width)
{
    return layOutDocumentInBlocksMs(text, font, width, 128);
}

double layOutDocumentLinePerBlockMs(const QString &text, const QFont &font, qreal width)
{
    return layOutDocumentInBlocksMs(text, font, width, 1);
}
