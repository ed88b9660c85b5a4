#include "onlinewalk.h"

#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

StartupState onlineOnlyStartup()
{
    StartupState startup;
    startup.builtInEulaText = QStringLiteral("<p>Built-in EULA</p>");
    startup.builtInNdaText = QStringLiteral("<p>Built-in NDA</p>");
    return startup;
}

namespace OnlineWalk {

bool waitForPage(InstallerWizard &wizard, int pageId, int timeoutMs)
{
    return QTest::qWaitFor([&] { return wizard.currentId() == pageId; }, timeoutMs);
}

bool chooseOnlineInstallation(InstallerWizard &wizard)
{
    if (!wizard.isVisible())
        wizard.show();
    if (wizard.currentId() == WelcomePage)
        wizard.next();
    auto *button = wizard.findChild<QPushButton *>(QStringLiteral("onlineInstallButton"));
    if (!button || wizard.currentId() != SourcePage)
        return false;
    // The source buttons act when they go down.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    return wizard.currentId() == ProxyPage;
}

bool leaveProxyPage(InstallerWizard &wizard)
{
    wizard.next();
    return waitForPage(wizard, EulaPage);
}

bool agreeToEula(InstallerWizard &wizard)
{
    auto *agree = wizard.findChild<QCheckBox *>(QStringLiteral("eulaAgreeCheckBox"));
    if (!agree)
        return false;
    agree->setChecked(true);
    wizard.next();
    return waitForPage(wizard, SelectVersionPage);
}

bool commitVersion(InstallerWizard &wizard)
{
    wizard.next();
    return waitForPage(wizard, InstallingPage);
}

} // namespace OnlineWalk
