#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers modal message boxes as a user would: every box that comes up is
// recorded and closed with the first of the given buttons that it has; a box
// with none of them is closed without an answer. Polls from a timer, which
// also fires inside the box's own event loop, so make it before whatever may
// show a box (the wizard's constructor may already ask).
class MessageBoxAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    explicit MessageBoxAnswerer(const QList<QMessageBox::StandardButton> &answers);

    // Closes boxes with the Escape key instead of a button.
    void answerWithEscape() { escape = true; }

    // "title: text" of every box, in the order they came.
    QStringList boxes() const;

    QStringList titles;
    QStringList texts;

signals:
    void answering(const QString &title, const QString &text);

private:
    void answerOpenBox();

    QTimer poll;
    const QList<QMessageBox::StandardButton> answers;
    bool escape = false;
};
