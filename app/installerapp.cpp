#include "installerapp.h"

#include "app/startupstate.h"
#include "common/toolkitcompat.h"
#include "data/product.h"
#include "platform/systemactions.h"
#include "resourcesfolder.h"
#include "wizard/installerwizard.h"

#include <QApplication>
#include <QEventLoop>

#include <memory>

int runInstaller(int &argc, char **argv)
{
    // Qt's platform and image-format plug-ins are loaded on demand from the
    // system's Qt; there is nothing to register here. The bundle is found
    // before the application object exists.
    const std::unique_ptr<SystemActions> systemActions = createSystemActions();
    const QUrl bundleUrl = systemActions->applicationBundleUrl();

    scaleToScreenRatio();
    QApplication application(argc, argv);
    const StartupState startup = readStartupState(resourcesFolderFor(bundleUrl), Product::installerRecordPath());

    return runWizard(startup, *systemActions);
}

int runWizard(const StartupState &startup, SystemActions &systemActions)
{
    auto wizard = std::make_unique<InstallerWizard>(startup);
    wizard->setSystemActions(&systemActions);
    QObject::connect(wizard.get(), &InstallerWizard::quitRequested, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::DirectConnection);
    wizard->show();
    const int result = QApplication::exec();
    waitForInstallationEnd(*wizard);
    // The run folder goes with the wizard, once nothing reads it any more.
    wizard.reset();
    return result;
}

void waitForInstallationEnd(InstallerWizard &wizard)
{
    if (!wizard.isInstallationRunning())
        return;
    QEventLoop loop;
    QObject::connect(&wizard, &InstallerWizard::installationEnded, &loop, &QEventLoop::quit);
    loop.exec();
}
