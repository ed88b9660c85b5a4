#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers modal message boxes as a user would: every box that comes up is
// recorded (title and text) and closed with the given button.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);

    // Closes boxes with the Escape key instead of a button.
    void answerWithEscape() { escape = true; }

    QStringList titles;
    QStringList texts;

private:
    void answerOpenBox();

    QTimer poll;
    QMessageBox::StandardButton answer;
    bool escape = false;
};
