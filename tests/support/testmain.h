#pragma once

#include "install/toolkitcompat.h"

#include <QApplication>
#include <QtTest>

// Like QTEST_MAIN, but forces the offscreen platform when none is set, so the
// tests run the same with or without a display, and meets a high-density
// screen as the installer does.
#define INSTALLER_TEST_MAIN(TestObject) INSTALLER_TEST_MAIN_WITH_CHILD(TestObject, TestObject)

// For a suite with a case that needs a process of its own (one whose failure
// ends the process): the case starts this program again with
// INSTALLER_TEST_CHILD set, and ChildObject's tests run there in place of
// TestObject's. Neither run then holds a test that only skips.
#define INSTALLER_TEST_MAIN_WITH_CHILD(TestObject, ChildObject)                                                        \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        scaleToScreenRatio();                                                                                          \
        QApplication app(argc, argv);                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        if (qEnvironmentVariableIsSet("INSTALLER_TEST_CHILD")) {                                                       \
            ChildObject child;                                                                                         \
            return QTest::qExec(&child, argc, argv);                                                                   \
        }                                                                                                              \
        TestObject tc;                                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
