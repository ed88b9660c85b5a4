#pragma once

#include <QObject>
#include <QString>

class QTextEdit;

// Shows the growing installation log in a text view. Re-setting the whole log
// as HTML costs about a second per megabyte, so the lines each tick adds are
// appended and only the unfinished last line is replaced; the view is rebuilt
// only when the log no longer extends what is shown. Markup within a tick's
// lines acts as markup; line feeds break lines. While the view is hidden (as it
// starts) nothing is laid out: it catches up when it is shown.
class LogView : public QObject
{
    Q_OBJECT

public:
    explicit LogView(QTextEdit *view);

    void show(const QString &log);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(const QString &log);

    QTextEdit *view;
    QString latest;    // the last log handed over
    bool behind = false;
    QString committed; // the shown text up to its last line feed
    int tailStart = 0; // where the unfinished last line starts in the document
};
