#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Closes every message box that comes up, as a user would: Ok where there is
// one, otherwise No (which keeps an existing configuration), otherwise Escape.
// The walk expects none, so each one is kept as "title: text" for its report.
// Polls from a timer, which also fires inside the box's own event loop.
class MessageBoxAnswerer : public QObject
{
    Q_OBJECT

public:
    MessageBoxAnswerer();

    QStringList boxes;

private:
    void answerOpenBox();

    QTimer poll;
};
