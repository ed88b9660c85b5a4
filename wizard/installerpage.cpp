/*
 * Keeps a page's completeness in one flag and signals the wizard at each setting.
 */
#include "installerpage.h"

InstallerPage::InstallerPage(QWidget *parent)
    : QWizardPage(parent)
{
}

bool InstallerPage::isComplete() const
{
    return complete;
}

void InstallerPage::setIsComplete(bool iIsComplete)
{
    complete = iIsComplete;
    emit completeChanged();
}
