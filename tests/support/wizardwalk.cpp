/*
 * Drives the real wizard from page to page for tests, by mouse clicks on the first pages and by
 * calls to next() after them. The small steps each check the page they end on, and the longer
 * roads chain them and stop at the first that fails. On the online road the steps wait with the
 * event loop running, so that downloads can arrive; the offline road expects each page at once.
 * unnamedControls() stands apart and checks a widget's accessible names.
 */
#include "wizardwalk.h"

#include "support/widgets/childwidget.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace WizardWalk {

QAbstractButton *forwardButton(QWizard &wizard)
{
    // A button counts only while it is visible, so a wizard that is not shown yet gives null.
    for (QWizard::WizardButton which : { QWizard::NextButton, QWizard::CommitButton, QWizard::FinishButton }) {
        QAbstractButton *button = wizard.button(which);
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

bool showSourcePage(InstallerWizard &wizard)
{
    // A wizard that is already visible is not shown again, but it must still stand on the welcome
    // page.
    if (!wizard.isVisible()) {
        wizard.show();
        if (!QTest::qWaitForWindowExposed(&wizard))
            return false;
    }
    QAbstractButton *forward = forwardButton(wizard);
    if (wizard.currentId() != WelcomePage || !forward)
        return false;
    QTest::mouseClick(forward, Qt::LeftButton);
    return wizard.currentId() == SourcePage;
}

bool chooseSource(InstallerWizard &wizard, Source source)
{
    auto *button
        = child<QPushButton>(wizard, source == Source::Online ? "onlineInstallButton" : "offlineInstallButton");
    if (!button || wizard.currentId() != SourcePage)
        return false;
    // The press alone may already change the page. True therefore means only that the button was
    // pressed, and the callers check the page themselves.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    return true;
}

bool waitForPage(InstallerWizard &wizard, int pageId, int timeoutMs)
{
    // Events are processed between the checks, without which the wizard could not move on. The
    // page is compared by its current id, so one that is passed through quickly can be missed.
    return QTest::qWaitFor([&] { return wizard.currentId() == pageId; }, timeoutMs);
}

bool chooseOnlineInstallation(InstallerWizard &wizard)
{
    // The order matters: && stops at the first step that fails, so no button is pressed on a wrong
    // page.
    return showSourcePage(wizard) && chooseSource(wizard, Source::Online) && wizard.currentId() == ProxyPage;
}

bool chooseOfflineInstallation(InstallerWizard &wizard)
{
    return showSourcePage(wizard) && chooseSource(wizard, Source::Offline) && wizard.currentId() == EulaPage;
}

bool leaveProxyPage(InstallerWizard &wizard)
{
    wizard.next();
    return waitForPage(wizard, EulaPage);
}

bool agreeToEula(InstallerWizard &wizard)
{
    auto *agree = child<QCheckBox>(wizard, "eulaAgreeCheckBox");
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

bool reachInstallingPageOffline(InstallerWizard &wizard)
{
    // Pages other than the first are built once the window has shown.
    if (!chooseOfflineInstallation(wizard))
        return false;
    auto *agree = child<QCheckBox>(wizard, "eulaAgreeCheckBox");
    if (!agree)
        return false;
    agree->setChecked(true);
    wizard.next();
    // Checked without waiting, unlike agreeToEula(): the next page must be current as soon as
    // next() returns.
    if (wizard.currentId() != SelectVersionPage)
        return false;
    wizard.next();
    return wizard.currentId() == InstallingPage;
}

bool reachInstallingPageOnline(InstallerWizard &wizard)
{
    return chooseOnlineInstallation(wizard) && leaveProxyPage(wizard) && agreeToEula(wizard) && commitVersion(wizard);
}

RoadEnd walkWholeRoad(InstallerWizard &wizard, int timeoutMs)
{
    // Made before the first step, because a spy counts only signals emitted after it was created.
    QSignalSpy quit(&wizard, &InstallerWizard::quitRequested);
    RoadEnd end;
    // The road ended early: the page tells where, and quitRequested keeps its default of false.
    if (!chooseOnlineInstallation(wizard)) {
        end.page = wizard.currentId();
        return end;
    }
    wizard.next();
    const QDeadlineTimer deadline(timeoutMs);
    // The pages where the user acts, and the end of the road.
    const auto waiting = [&] {
        const int page = wizard.currentId();
        return !quit.isEmpty() || page == EulaPage || page == SelectVersionPage || page == InstallingPage;
    };
    // One deadline covers the whole road, so each wait gets only what is left: after 10 s of 30 s,
    // the next may take 20 s. The minimum of 1 ms keeps a spent deadline from passing zero or
    // less.
    while (QTest::qWaitFor(waiting, int(qMax<qint64>(1, deadline.remainingTime())))) {
        if (!quit.isEmpty() || wizard.currentId() == InstallingPage)
            break;
        if (wizard.currentId() == EulaPage) {
            if (auto *agree = child<QCheckBox>(wizard, "eulaAgreeCheckBox"))
                agree->setChecked(true);
        }
        const int page = wizard.currentId();
        wizard.next();
        // Without this the loop would spin, since the wait is met at once while the wizard stays
        // on such a page.
        if (wizard.currentId() == page)
            break; // the page refused to be left
    }
    end.page = wizard.currentId();
    end.quitRequested = !quit.isEmpty();
    return end;
}

// Whether the control shows whenever `widget` does: neither it nor a widget
// between them was hidden on purpose (a page not shown yet hides its children
// only until it shows).
static bool showsWith(const QWidget *control, const QWidget &widget)
{
    // The walk stops below `widget`, so its own hidden state does not count.
    for (const QWidget *w = control; w && w != &widget; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    }
    return true;
}

QStringList unnamedControls(QWidget &widget)
{
    QStringList unnamed;
    const QList<QWidget *> children = widget.findChildren<QWidget *>();
    for (QWidget *control : children) {
        // Tests the Tab bit alone, so a strong focus policy, which includes it, counts and a
        // click-only one does not.
        if (!showsWith(control, widget) || !(control->focusPolicy() & Qt::TabFocus))
            continue;
        // A part that hands its focus on (a spin box's line edit) is met as
        // the control it hands it to, which is among those looked at.
        if (control->focusProxy())
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        // A control without an accessibility interface, or with a name of blanks only, counts as
        // unnamed.
        if (accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        unnamed.append(control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                       : control->objectName());
    }
    return unnamed;
}

} // namespace WizardWalk
