#include "loglines.h"

#include <QElapsedTimer>
#include <QFont>
#include <QTextLayout>

QByteArray archiveLogLines(qint64 size, qint64 &counter)
{
    QByteArray text;
    text.reserve(int(size) + 64);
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
