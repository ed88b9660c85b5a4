/*
 * Drives the wizard through the online installation, page by page. The single steps work the
 * page's controls and check for the one page they expect, so a test can stop between them.
 * walkWholeRoad() reuses the first step, then acts on whichever page comes up, under one time
 * limit, and reports where it ended.
 */
#include "onlinewalk.h"

#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSignalSpy>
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
    // A wizard already past the welcome page is not advanced, so the source page can be the
    // starting point too.
    if (wizard.currentId() == WelcomePage)
        wizard.next();
    auto *button = wizard.findChild<QPushButton *>(QStringLiteral("onlineInstallButton"));
    if (!button || wizard.currentId() != SourcePage)
        return false;
    // The source buttons act when they go down.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    // Checked without waiting: the press must have changed the page by the time it returns.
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

RoadEnd walkWholeRoad(InstallerWizard &wizard, int timeoutMs)
{
    QSignalSpy quit(&wizard, &InstallerWizard::quitRequested);
    RoadEnd end;
    if (!chooseOnlineInstallation(wizard)) {
        end.page = wizard.currentId();
        return end;
    }
    wizard.next();
    // One limit for the rest of the road: a wait gets what the earlier ones left.
    const QDeadlineTimer deadline(timeoutMs);
    // The pages where the user acts, and the end of the road.
    const auto waiting = [&] {
        const int page = wizard.currentId();
        return !quit.isEmpty() || page == EulaPage || page == SelectVersionPage || page == InstallingPage;
    };
    while (QTest::qWaitFor(waiting, int(qMax<qint64>(1, deadline.remainingTime())))) {
        if (!quit.isEmpty() || wizard.currentId() == InstallingPage)
            break;
        if (wizard.currentId() == EulaPage) {
            if (auto *agree = wizard.findChild<QCheckBox *>(QStringLiteral("eulaAgreeCheckBox")))
                agree->setChecked(true);
        }
        const int page = wizard.currentId();
        wizard.next();
        // Such a page would satisfy waiting at once and keep the loop turning even past the
        // deadline.
        if (wizard.currentId() == page)
            break; // the page refused to be left
    }
    // After a timeout this is whichever page was showing, and quitRequested is false.
    end.page = wizard.currentId();
    end.quitRequested = !quit.isEmpty();
    return end;
}

} // namespace OnlineWalk
