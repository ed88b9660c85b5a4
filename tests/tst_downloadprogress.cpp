/*
 * Checks the wording of two progress texts, one for the stage reached and one for the bytes
 * received. Each test function runs once per row of the table that its _data partner fills, and
 * fetches the columns by name. The functions under test get plain numbers, so no transfer takes
 * place.
 */
#include "net/downloadprogress.h"

#include <QtTest>

class TestDownloadProgress : public QObject
{
    Q_OBJECT

private slots:
    void stageText_data();
    void stageText();
    void byteText_data();
    void byteText();
};

void TestDownloadProgress::stageText_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("expected");
    // Stages count from 0; the text counts from 1 out of four, present or not.
    QTest::addRow("archive") << 0 << "Component 1 of 4.";
    QTest::addRow("install script") << 1 << "Component 2 of 4.";
    QTest::addRow("upgrade script") << 3 << "Component 4 of 4.";
}

void TestDownloadProgress::stageText()
{
    QFETCH(int, stage);
    QFETCH(QString, expected);
    QCOMPARE(stageProgressText(stage, 4), expected);
}

void TestDownloadProgress::byteText_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("expected");
    // Equal counts read as complete, and 0 of 0 is equal too, so this row expects the final text
    // although no byte has come.
    QTest::addRow("nothing yet") << qint64(0) << qint64(0) << "Download complete.";
    QTest::addRow("part") << qint64(4096) << qint64(10000) << "Downloaded 4096 of 10000 bytes...";
    QTest::addRow("all") << qint64(10000) << qint64(10000) << "Download complete.";
    // The transfer layer reports an unknown length as -1.
    QTest::addRow("unknown length") << qint64(4096) << qint64(-1) << "Downloaded 4096 of unknown number of bytes...";
    QTest::addRow("unknown, nothing yet") << qint64(0) << qint64(-1) << "Downloaded 0 of unknown number of bytes...";
    // 3 GiB overflows a signed 32-bit integer and 5 GiB even an unsigned one, so a count narrowed
    // on its way into the text would print other digits.
    QTest::addRow("beyond 32 bits") << qint64(3221225472) << qint64(5368709120)
                                    << "Downloaded 3221225472 of 5368709120 bytes...";
}

void TestDownloadProgress::byteText()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, expected);
    QCOMPARE(byteProgressText(received, total), expected);
}

QTEST_GUILESS_MAIN(TestDownloadProgress)
#include "tst_downloadprogress.moc"
