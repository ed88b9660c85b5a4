// Walks one road of the real installer, as the application starts it, and
// saves a picture of every page: see scripts/screenshots.sh.
#include "app/resourcesfolder.h"
#include "app/startupstate.h"
#include "common/toolkitcompat.h"
#include "data/product.h"
#include "pagewalker.h"
#include "platform/linux/bundlelookup.h"
#include "screenshotsystemactions.h"
#include "support/widgets/messageboxanswerer.h"
#include "wizard/installerwizard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>
#include <unistd.h>

static int fail(const QString &message)
{
    std::fprintf(stderr, "screenshot_walker: %s\n", qUtf8Printable(message));
    return 1;
}

int main(int argc, char *argv[])
{
    scaleToScreenRatio();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of every page of one road of the installer."));
    parser.addHelpOption();
    const QCommandLineOption roadOption(QStringLiteral("road"), QStringLiteral("online or offline"),
                                        QStringLiteral("road"));
    const QCommandLineOption bundleOption(QStringLiteral("bundle"), QStringLiteral("the installer bundle (.app)"),
                                          QStringLiteral("folder"));
    const QCommandLineOption repositoryOption(
        QStringLiteral("repository"), QStringLiteral("address of the served sample repository"), QStringLiteral("url"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("folder for the pictures"),
                                          QStringLiteral("folder"));
    parser.addOptions({ roadOption, bundleOption, repositoryOption, outputOption });
    parser.process(application);

    const QString roadName = parser.value(roadOption);
    if (roadName != QLatin1String("online") && roadName != QLatin1String("offline"))
        return fail(QStringLiteral("--road must be online or offline"));
    const auto road = roadName == QLatin1String("online") ? PageWalker::Online : PageWalker::Offline;
    const QString folder = parser.value(outputOption);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return fail(QStringLiteral("cannot use the output folder \"%1\"").arg(folder));

    // The same start-up as the installer's, from where it would find itself.
    const QUrl bundleUrl = bundleUrlForExecutable(
        QDir(parser.value(bundleOption)).absoluteFilePath(QStringLiteral("Contents/MacOS/installer")));
    if (bundleUrl.isEmpty())
        return fail(QStringLiteral("--bundle must name a folder <name>.app"));
    const StartupState startup = readStartupState(resourcesFolderFor(bundleUrl), Product::installerRecordPath());
    // An existing installation changes the walk and would be replaced by it.
    if (startup.installerRecordFound)
        return fail(
            QStringLiteral("an installation is present (%1): remove it first").arg(Product::installerRecordPath()));
    if (road == PageWalker::Offline && !startup.offlinePayloadAvailable)
        return fail(QStringLiteral("the bundle carries no offline payload"));

    // Before the wizard, whose constructor may already ask a question. Ok where
    // there is one, otherwise No (which keeps an existing configuration),
    // otherwise closed without an answer. The walk expects none: each one is
    // reported.
    MessageBoxAnswerer boxes(QList<QMessageBox::StandardButton> { QMessageBox::Ok, QMessageBox::No });
    QObject::connect(&boxes, &MessageBoxAnswerer::answering, &boxes, [](const QString &title, const QString &text) {
        qWarning("Message box \"%s\": %s", qUtf8Printable(title), qUtf8Printable(text));
    });
    ScreenshotSystemActions actions;
    auto wizard = std::make_unique<InstallerWizard>(startup);
    wizard->setRepositoryBaseUrl(parser.value(repositoryOption));
    wizard->setSystemActions(&actions);

    PageWalker walker(*wizard, road, folder, boxes, actions);
    const QString failure = walker.walk();
    wizard.reset();

    for (const QString &path : qAsConst(walker.saved))
        std::printf("%s\n", qUtf8Printable(path));
    for (const QString &page : qAsConst(walker.missed))
        std::fprintf(stderr, "screenshot_walker: the %s page went by before it could be taken\n", qUtf8Printable(page));
    if (!failure.isEmpty())
        return fail(roadName + QStringLiteral(" road, ") + failure);
    return 0;
}
