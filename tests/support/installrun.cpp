#include "installrun.h"

#include "support/widgets/childwidget.h"
#include "wizard/pageid.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <unistd.h>

InstallRun::InstallRun(const StartupState &startup, RecordingSystemActions::Runner runner,
                       QMessageBox::StandardButton answer)
    : rootFolderParent(QStringLiteral("/tmp/tessaline-root.") + RootFolder::newName().section(QLatin1Char('.'), 1))
    , answerer(answer)
    , actions(runner)
    , wizard(startup)
    , quitRequested(&wizard, &InstallerWizard::quitRequested)
{
    wizard.setSystemActions(&actions);
    // The runs of the test platform and pkexec's alike run as this process's
    // user, whom the folder belongs to.
    wizard.setRootFolderParent(rootFolderParent, ::geteuid());
}

// The folder of the wizard's run stays until the installer has gone, which is
// after the test: it goes here.
InstallRun::~InstallRun()
{
    QDir(rootFolderParent).removeRecursively();
}

bool InstallRun::waitForRunEnd()
{
    return QTest::qWaitFor(
        [this] { return wizard.currentId() == InstallingPage && wizard.currentPage()->isComplete(); }, 30000);
}

RootFolder InstallRun::rootFolder() const
{
    RootFolder folder;
    folder.parent = rootFolderParent;
    folder.parentOwner = ::geteuid();
    const QStringList names = QDir(rootFolderParent).entryList({ QStringLiteral("tessaline-run.*") }, QDir::Dirs);
    folder.name = names.size() == 1 ? names.first() : QString();
    return folder;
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
