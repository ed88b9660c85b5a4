#include "installerapp.h"

#include "bundlelocation.h"
#include "data/product.h"
#include "startupstate.h"
#include "wizard/installerwizard.h"

#include <QApplication>

#include <memory>

int runInstaller(int &argc, char **argv)
{
    // Qt's platform and image-format plug-ins are loaded on demand from the
    // system's Qt; there is nothing to register here.
    const QUrl bundleUrl = bundleUrlForExecutable(runningExecutablePath());

    QApplication application(argc, argv);
    const StartupState startup = readStartupState(resourcesFolderFor(bundleUrl), Product::installerRecordPath());

    auto wizard = std::make_unique<InstallerWizard>(startup);
    QObject::connect(wizard.get(), &InstallerWizard::quitRequested, &application, &QCoreApplication::quit,
                     Qt::DirectConnection);
    wizard->show();
    const int result = application.exec();
    wizard.reset();
    return result;
}
