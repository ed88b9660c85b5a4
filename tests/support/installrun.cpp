#include "installrun.h"

#include "support/widgets/childwidget.h"
#include "wizard/pageid.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

InstallRun::InstallRun(const StartupState &startup, RecordingSystemActions::Runner runner,
                       QMessageBox::StandardButton answer)
    : answerer(answer)
    , actions(runner)
    , wizard(startup)
    , quitRequested(&wizard, &InstallerWizard::quitRequested)
{
    wizard.setSystemActions(&actions);
}

bool InstallRun::waitForRunEnd()
{
    return QTest::qWaitFor(
        [this] { return wizard.currentId() == InstallingPage && wizard.currentPage()->isComplete(); }, 30000);
}

QString InstallRun::shownLog()
{
    auto *details = child<QPushButton>(wizard, "showHideDetailsButton");
    auto *view = child<QTextEdit>(wizard, "installationLogView");
    if (!details || !view)
        return QString();
    if (view->isHidden()) {
        QTest::mousePress(details, Qt::LeftButton);
        QTest::mouseRelease(details, Qt::LeftButton);
    }
    // The first line says where the log's copies are.
    const QString shown = view->toPlainText();
    return shown.startsWith(QLatin1String("This log is also written to ")) ? shown.section(QLatin1Char('\n'), 1)
                                                                           : shown;
}
