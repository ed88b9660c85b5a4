#pragma once

#include "recordingsystemactions.h"
#include "support/widgets/messageboxanswerer.h"
#include "wizard/installerwizard.h"

#include <QSignalSpy>

// A wizard under test with what each of its runs needs, made in this order:
// the answerer of its message boxes (the wizard's constructor may already
// ask), the recorded system actions it is handed, the wizard, and a count of
// its quit requests. Gone in the reverse order, the wizard first, then the
// folder where its runs made root's folders.
class InstallRun
{
public:
    explicit InstallRun(const StartupState &startup,
                        RecordingSystemActions::Runner runner = RecordingSystemActions::AsCurrentUser,
                        QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~InstallRun();

    // Waits for the run on the installing page to end: it starts 3 s after
    // the page is entered and the log is read each second.
    bool waitForRunEnd();
    // The log view's text once the user has pressed "Show / hide details" (the
    // view starts hidden and is filled when shown), without its first line,
    // which says where the log's copies are.
    QString shownLog();
    // Root's folder of the wizard's run as the run made it: its name is the
    // only one below rootFolderParent. An empty name before the run made it.
    RootFolder rootFolder() const;

    // Where the wizard's runs make root's folder, in place of the system's
    // folder: below /tmp, which the tests have to themselves, and made by the
    // first run. Root's folder of the run is the wizard's, below it.
    const QString rootFolderParent;
    MessageBoxAnswerer answerer;
    RecordingSystemActions actions;
    InstallerWizard wizard;
    QSignalSpy quitRequested;
};
