#pragma once

#include <QString>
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

// Outside text for a label, which parses and lays out rich text in a document
// of its own that would load any file the markup names. Text that names a
// resource shows as plain text instead; any other text is kept as it is.
QString outsideLabelText(const QString &text);
