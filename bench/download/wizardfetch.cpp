/*
 * Lays out a small repository on disk and drives the real wizard through it without a user, to
 * time the download and measure the process. A timer looks at the current page every few
 * milliseconds and presses, ticks or goes on. The walk ends with status 0 at the installing page,
 * or with 1 when the wizard asks to quit. The figures are then printed as lines of a name and a
 * value, for the parent process to read.
 */
#include "wizardfetch.h"

#include "app/startupstate.h"
#include "platform/systemactions.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The walk stops before the run: nothing may be asked of the system.
class NoSystemActions : public SystemActions
{
public:
    QUrl applicationBundleUrl() const override { return QUrl(); }
    PrivilegedRun *runWithAdministratorPrivileges(const QString &, QObject *) override { return nullptr; }
    bool requestSystemRestart() override { return false; }
};

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

bool writeWizardRepository(const QString &documentRoot, const QString &component)
{
    const QString repository = documentRoot + QStringLiteral("/tessaline/repo/rvx");
    // mkpath() makes the repository folder along with the version folder, so it comes first; the
    // chain stops at the first step that fails. The manifest's component.tbz2 and install.sh are
    // the names of the entries laid beside it.
    return QDir().mkpath(repository + QStringLiteral("/4.0.4"))
        && writeText(repository + QStringLiteral("/4.0.4/eula.html"), "<p>EULA</p>")
        && writeText(repository + QStringLiteral("/4.0.4/nda.html"), "<p>NDA</p>")
        && writeText(repository + QStringLiteral("/install.sh"), "#!/bin/bash\n")
        && writeText(repository + QStringLiteral("/meta.json"),
                     "[{\"name\": \"Benchmark build\", \"version\": \"4.0.4\", \"binary\": \"component.tbz2\", "
                     "\"install\": \"install.sh\"}]")
        && QFile::link(component, repository + QStringLiteral("/component.tbz2"));
}

int fetchThroughWizard(int &argc, char **argv, const QString &baseUrl)
{
    // Set before QApplication is made, which reads it; a platform already chosen in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Declared before the wizard, which gets a pointer to it, so that it outlives the wizard.
    NoSystemActions system;
    InstallerWizard wizard(StartupState {});
    wizard.setRepositoryBaseUrl(baseUrl);
    wizard.setSystemActions(&system);
    QObject::connect(&wizard, &InstallerWizard::quitRequested, &application, [] { QCoreApplication::exit(1); });

    QElapsedTimer download;
    int actedOn = -1;
    QTimer drive;
    // Acts once on each page that waits for the user, as a user would.
    QObject::connect(&drive, &QTimer::timeout, &wizard, [&] {
        const int page = wizard.currentId();
        // The timer fires many times while one page is shown; without this check next() would be
        // called again on a page already acted on.
        if (page == actedOn)
            return;
        actedOn = page;
        switch (page) {
        case WelcomePage:
        case ProxyPage:
        case SelectVersionPage:
            wizard.next();
            break;
        case SourcePage:
            emit wizard.findChild<QPushButton *>(QStringLiteral("onlineInstallButton"))->pressed();
            break;
        case EulaPage:
            wizard.findChild<QCheckBox *>(QStringLiteral("eulaAgreeCheckBox"))->setChecked(true);
            wizard.next();
            break;
        case DownloadingPage:
            download.start();
            break;
        case InstallingPage:
            // Without a start there is no time to report, for instance when the downloading page
            // came and went between two looks, so that counts as a failure.
            QCoreApplication::exit(download.isValid() ? 0 : 1);
            break;
        default:
            actedOn = -1; // pages that move on by themselves
            break;
        }
    });
    drive.start(5);
    wizard.show();
    const int result = QApplication::exec();

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    QTextStream out(stdout);
    out << "download_s " << download.nsecsElapsed() / 1e9 << Qt::endl;
    out << "peak_kib " << usage.ru_maxrss << Qt::endl;
    out << "cpu_s "
        << double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6
        << Qt::endl;
    return result;
}
