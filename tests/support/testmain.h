#pragma once

#include "common/toolkitcompat.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

// How long a test waits at most for what the code is to do. It bounds only a
// test that fails: the sanitizers and a busy machine make the code several
// times slower, and a test that passes never waits that long.
inline constexpr int longWaitMs = 60000;

// Set in a child the tests start themselves, so that it runs the program's
// child test object (see INSTALLER_TEST_MAIN_WITH_CHILD).
inline constexpr char testChildVariable[] = "INSTALLER_TEST_CHILD";

// Starts this test program as a child running `function` of its child test
// object, with `environment` added to this process's.
inline void startTestChild(QProcess &child, const QString &function, const QProcessEnvironment &environment = {})
{
    QProcessEnvironment whole = QProcessEnvironment::systemEnvironment();
    whole.insert(environment);
    whole.insert(QString::fromLatin1(testChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(whole);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { function });
}

// Runs `function` of the child test object in a child as startTestChild does,
// for at most `milliseconds`: empty when it passed, else what went wrong with
// the end of its output.
inline QString testChildFailure(const QString &function, const QProcessEnvironment &environment,
                                int milliseconds = 60000)
{
    QProcess child;
    startTestChild(child, function, environment);
    const bool finished = child.waitForFinished(milliseconds);
    if (!finished)
        child.kill();
    const QString output = QString::fromLocal8Bit(child.readAll().right(2000));
    if (!finished)
        return QStringLiteral("still running after %1 ms:\n").arg(milliseconds) + output;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains(QRegularExpression(QStringLiteral("^PASS   : \\w+::%1\\(\\)$").arg(function),
                                               QRegularExpression::MultilineOption)))
        return QStringLiteral("the child failed:\n") + output;
    return QString();
}

// Like QTEST_MAIN, but forces the offscreen platform when none is set, so the
// tests run the same with or without a display, and meets a high-density
// screen as the installer does.
#define INSTALLER_TEST_MAIN(TestObject) INSTALLER_TEST_MAIN_WITH_CHILD(TestObject, TestObject)

// The same with a second test object that runs instead of the first only in a
// child started by startTestChild: the cases that may crash or must end their
// process, which would take the suite down with them.
#define INSTALLER_TEST_MAIN_WITH_CHILD(TestObject, ChildObject)                                                        \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        scaleToScreenRatio();                                                                                          \
        QApplication app(argc, argv);                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        if (qEnvironmentVariableIsSet(testChildVariable)) {                                                            \
            ChildObject child;                                                                                         \
            return QTest::qExec(&child, argc, argv);                                                                   \
        }                                                                                                              \
        TestObject tc;                                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
