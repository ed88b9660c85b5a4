/*
 * Checks how the end of a run becomes the text shown and the decision to restart. One table feeds
 * three flags through runOutcome() and hands the result to both outcomeMessage() and
 * restartRequested(), so each row covers that whole chain. The other covers earlyEndNote(), which
 * works from the process's output and signal number instead of the flags.
 */
#include "install/installationoutcome.h"

#include <QtTest>

class TestInstallationOutcome : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void earlyEnd_data();
    void earlyEnd();
};

void TestInstallationOutcome::outcome_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("restart");

    // The comparison is exact, down to the two spaces after the first sentence, so a change of
    // wording in the program needs the same change here.
    const QString complete = QStringLiteral(
        "Installation is complete.  Please run the \"Tessaline SE\" application found in your Applications "
        "Folder. After you have configured your system please restart.");
    const QString failed = QStringLiteral("An internal error occurred during installation, please contact "
                                          "technical support or try again after a system reboot.");
    const QString unknown
        = QStringLiteral("An internal error occurred we are unable to determin if the installation was successful.");
    QTest::addRow("finished, checked") << true << false << false << true << complete << true;
    // Differs from the row above only in checked: the message stays the same, but a finished run
    // alone does not ask for a restart.
    QTest::addRow("finished, unchecked") << true << false << false << false << complete << false;
    QTest::addRow("aborted, checked") << false << true << false << true << failed << false;
    QTest::addRow("neither, checked") << false << false << false << true << unknown << false;
    // The expected text comes from the program's own function, so this row proves that a refusal
    // selects that text, not what the text says.
    QTest::addRow("refused, checked") << false << false << true << true << refusedAuthorisationText() << false;
    // An end the log decided wins over a refusal.
    QTest::addRow("finished and refused, checked") << true << false << true << true << complete << true;
    QTest::addRow("aborted and refused, checked") << false << true << true << true << failed << false;
}

void TestInstallationOutcome::outcome()
{
    QFETCH(bool, finished);
    QFETCH(bool, aborted);
    QFETCH(bool, refused);
    QFETCH(bool, checked);
    const RunOutcome run = runOutcome(finished, aborted, refused);
    // QTEST fetches the named column itself, which is why message and restart have no QFETCH
    // above.
    QTEST(outcomeMessage(run), "message");
    QTEST(restartRequested(run, checked), "restart");
}

void TestInstallationOutcome::earlyEnd_data()
{
    QTest::addColumn<QByteArray>("output"); // what the run's process wrote before its log could be read
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("note");

    const QByteArray refusal = "Nothing was installed: /var/lib/x may be changed by another user than root.\n";
    const QString killed
        = QStringLiteral("The installation's process was ended by signal 9 (Killed) before it wrote its log.");
    // Signal 0 means that no signal ended the process; the note is then the output alone, without
    // its trailing newline.
    QTest::addRow("root's refusal") << refusal << 0 << QString::fromLatin1(refusal).trimmed();
    QTest::addRow("killed") << QByteArray() << 9 << killed;
    // With both known, the output comes first and the signal's sentence follows on a new line,
    // with one line break between them.
    QTest::addRow("killed after a word") << QByteArray("a word\n") << 9 << QStringLiteral("a word\n") + killed;
    // Output of nothing but white space counts as none, so the general sentence stands alone.
    QTest::addRow("nothing known") << QByteArray(" \n") << 0
                                   << QStringLiteral("The installation's process ended before it wrote its log.");
}

// What the view says of a run that ended before its log could be read.
void TestInstallationOutcome::earlyEnd()
{
    QFETCH(QByteArray, output);
    QFETCH(int, signal);
    QTEST(earlyEndNote(output, signal), "note");
}

QTEST_GUILESS_MAIN(TestInstallationOutcome)
#include "tst_installationoutcome.moc"
