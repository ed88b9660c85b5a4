// The installation pages' work: preparing and starting the run, following its
// log, and the outcome on the final page.
#include "wizard/installerwizard.h"

#include <QTextEdit>

void InstallerWizard::prepareInstallation()
{
}

void InstallerWizard::showInstallationOutcome()
{
}

void InstallerWizard::_hideShowInstallLogClicked()
{
    installationLogView->setVisible(!installationLogView->isVisible());
}

void InstallerWizard::done(int result)
{
    QWizard::done(result);
}
