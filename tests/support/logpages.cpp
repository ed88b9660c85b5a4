/*
 * Flattens text documents into comparable strings and makes log input for them. shownText() does
 * the flattening, wholePageText() applies it to a page set in one go, and catchUp() lets a view
 * finish its layout before it is compared.
 */
#include "logpages.h"

#include "install/log/installationlog.h"
#include "install/log/logview.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

QString shownText(const QTextDocument &document)
{
    QString shown;
    // Kept across blocks, so a format is marked only where it differs from the last one marked.
    QString format;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The property sits on the block before: it says that block's line runs on into this one.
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

// Adds whole lines, so the result may exceed length: a line is 46 characters, so 100 gives three
// lines, 138 characters.
QString plainLines(int length)
{
    QString lines;
    for (int i = 0; lines.size() < length; ++i)
        lines += QStringLiteral("x usr/share/tessaline/lib/module-%1.dat\n").arg(i, 8, 10, QLatin1Char('0'));
    return lines;
}

// A view already caught up returns true without a turn of the loop.
bool catchUp(const LogView &view, int mostTurns)
{
    for (int turn = 0; turn < mostTurns && !view.isCaughtUp(); ++turn)
        QCoreApplication::processEvents();
    return view.isCaughtUp();
}
