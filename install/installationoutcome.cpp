/*
 * Reduces the flags of a run to one outcome and supplies the wording that goes with it. The final
 * message and the restart decision both follow from that outcome. The note on an early end is
 * built separately, from the process's output and signal.
 */
#include "installationoutcome.h"

#include <QCoreApplication>

#include <cstring>

// Free functions have no translation context of their own, so the wizard's is named here. A text
// without a translation comes back unchanged.
static QString tr(const char *text)
{
    return QCoreApplication::translate("InstallerWizard", text);
}

RunOutcome runOutcome(bool finished, bool aborted, bool refused)
{
    // The order of the tests is the precedence: finished also wins when aborted is set as well.
    if (finished)
        return RunOutcome::Finished;
    if (aborted)
        return RunOutcome::Aborted;
    return refused ? RunOutcome::Refused : RunOutcome::Undecided;
}

QString outcomeMessage(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Finished:
        return tr("Installation is complete.  Please run the \"Tessaline SE\" application found in your "
                  "Applications Folder. After you have configured your system please restart.");
    case RunOutcome::Aborted:
        return tr("An internal error occurred during installation, please contact technical support or try "
                  "again after a system reboot.");
    case RunOutcome::Refused:
        return refusedAuthorisationText();
    case RunOutcome::Undecided:
        // Undecided shares the message after the switch, which also serves a value outside the
        // enumeration.
        break;
    }
    return tr("An internal error occurred we are unable to determin if the installation was successful.");
}

bool restartRequested(RunOutcome outcome, bool restartChecked)
{
    return outcome == RunOutcome::Finished && restartChecked;
}

QString refusedAuthorisationText()
{
    return tr("The installation did not start: the administrator authorisation was refused or cancelled, "
              "or the installation script could not be run. Nothing was installed.");
}

QString earlyEndNote(const QByteArray &output, int signal)
{
    // Trimming makes output of nothing but white space count as none.
    QString note = QString::fromLocal8Bit(output).trimmed();
    if (signal != 0) {
        if (!note.isEmpty())
            note += QLatin1Char('\n');
        // The signal goes on a line of its own below the output, if there is any. strsignal() may
        // reuse its buffer, so its text is copied at once.
        note += tr("The installation's process was ended by signal %1 (%2) before it wrote its log.")
                    .arg(signal)
                    .arg(QString::fromLocal8Bit(::strsignal(signal)));
    }
    // The general sentence appears only when there is neither output nor a signal.
    return note.isEmpty() ? tr("The installation's process ended before it wrote its log.") : note;
}
