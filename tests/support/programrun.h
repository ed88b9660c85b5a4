#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a program the tests ran ended, and what it printed.
struct ProgramRun
{
    int exitCode = -1; // -1 when it crashed or did not end in time
    QByteArray output; // standard output
    QByteArray errors; // standard error
};

// Runs the program to its end in `folder` (the current one when empty), for
// at most `milliseconds`; one still running then is killed.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &folder = QString(),
                      int milliseconds = 120000);
