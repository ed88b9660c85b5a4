#pragma once

#include <QString>
#include <QStringView>
#include <QTextDocument>

// A document for text that comes from outside the installer: agreements and
// manifests from the server, the payload's log. Its markup renders, but it
// loads no resource (image, style sheet) except those compiled into the
// application: a name in outside text must not make the installer read a file
// such as /dev/zero or another user's FIFO.
class OutsideTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit OutsideTextDocument(QObject *parent = nullptr);

    // Whether outside text asked for a resource that was refused.
    bool refusedResource() const { return refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    bool refused = false;
};

// Outside markup that the toolkit lays out in bounded time (measured with
// bench/markup): within these it shows it in about a second at most; much
// deeper tables take twice as long for every table more, and deep nesting of
// any element ends in a crash.
inline constexpr int outsideMarkupMaximumLength = 128 * 1024; // characters
inline constexpr int outsideMarkupMaximumDepth = 64; // elements open at once
inline constexpr int outsideMarkupMaximumTableDepth = 3; // tables inside tables

// Whether outside markup is short and shallow enough to be shown as markup:
// one pass over the text, nothing parsed by the toolkit.
bool outsideMarkupFits(QStringView markup);

// Outside text for a label, which parses and lays out rich text in a document
// of its own that would load any file the markup names. Text that names a
// resource, or that does not fit the limits above, shows as plain text
// instead, cut at the length limit; any other text is kept as it is.
QString outsideLabelText(const QString &text);
