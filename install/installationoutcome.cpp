#include "installationoutcome.h"

#include <QCoreApplication>

static QString tr(const char *text)
{
    return QCoreApplication::translate("InstallerWizard", text);
}

QString outcomeMessage(const RunOutcome &outcome)
{
    if (outcome.finished)
        return tr("Installation is complete.  Please run the \"Tessaline SE\" application found in your "
                  "Applications Folder. After you have configured your system please restart.");
    if (outcome.aborted)
        return tr("An internal error occurred during installation, please contact technical support or try "
                  "again after a system reboot.");
    if (outcome.refused)
        return refusedAuthorisationText();
    return tr("An internal error occurred we are unable to determin if the installation was successful.");
}

bool restartRequested(const RunOutcome &outcome, bool restartChecked)
{
    return !outcome.aborted && outcome.finished && restartChecked;
}

QString refusedAuthorisationText()
{
    return tr("The installation did not start: the administrator authorisation was refused or cancelled, "
              "or the installation script could not be run. Nothing was installed.");
}
