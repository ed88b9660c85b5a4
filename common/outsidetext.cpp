#include "outsidetext.h"

#include "markupnesting.h"

#include <QImage>
#include <QTextBlock>
#include <QUrl>

OutsideTextDocument::OutsideTextDocument(QObject *parent)
    : QTextDocument(parent)
{
}

// ":/name" is not a valid URL, but its path is kept as it was written.
static bool isCompiledIn(const QUrl &name)
{
    return name.scheme() == QLatin1String("qrc")
        || (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")));
}

QVariant OutsideTextDocument::loadResource(int type, const QUrl &name)
{
    if (isCompiledIn(name))
        return QTextDocument::loadResource(type, name);
    refused = true;
    // An image without a resource would be loaded from the file by the layout
    // itself: a transparent pixel stands in for it.
    if (type == ImageResource) {
        static const QImage nothing = [] {
            QImage pixel(1, 1, QImage::Format_ARGB32);
            pixel.fill(Qt::transparent);
            return pixel;
        }();
        return nothing;
    }
    return QVariant();
}

// Style sheets and background images are asked for while parsing; images only
// when laid out, so they are looked for in the parsed text.
static bool namesResource(const QString &text)
{
    OutsideTextDocument document;
    document.setHtml(text);
    if (document.refusedResource())
        return true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isImageFormat()
                && !isCompiledIn(QUrl(fragment.fragment().charFormat().toImageFormat().name())))
                return true;
        }
    }
    return false;
}

bool outsideMarkupFits(QStringView markup)
{
    if (markup.size() > outsideMarkupMaximumLength)
        return false;
    const MarkupNesting nesting = markupNesting(markup, outsideMarkupMaximumDepth, outsideMarkupMaximumTableDepth);
    return nesting.followed && nesting.depth <= outsideMarkupMaximumDepth
        && nesting.tableDepth <= outsideMarkupMaximumTableDepth;
}

// As long as the toolkit lays out quickly: a label lays out all of its text.
static QString cut(const QString &text)
{
    if (text.size() <= outsideMarkupMaximumLength)
        return text;
    return text.left(outsideMarkupMaximumLength) + QChar(0x2026);
}

QString outsideLabelText(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return cut(text);
    if (outsideMarkupFits(text) && !namesResource(text))
        return text;
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + cut(text).toHtmlEscaped() + QStringLiteral("</p>");
}
