#pragma once

#include "recordingsystemactions.h"
#include "support/widgets/messageboxanswerer.h"
#include "wizard/installerwizard.h"

#include <QSignalSpy>

// A wizard under test with what each of its runs needs, made in this order:
// the answerer of its message boxes (the wizard's constructor may already
// ask), the recorded system actions it is handed, the wizard, and a count of
// its quit requests. Gone in the reverse order, the wizard first.
class InstallRun
{
public:
    explicit InstallRun(const StartupState &startup,
                        RecordingSystemActions::Runner runner = RecordingSystemActions::AsCurrentUser,
                        QMessageBox::StandardButton answer = QMessageBox::Ok);

    // Waits for the run on the installing page to end: it starts 3 s after
    // the page is entered and the log is read each second.
    bool waitForRunEnd();
    // The log view's text once the user has pressed "Show / hide details" (the
    // view starts hidden and is filled when shown), without its first line,
    // which says where the log's copies are.
    QString shownLog();

    MessageBoxAnswerer answerer;
    RecordingSystemActions actions;
    InstallerWizard wizard;
    QSignalSpy quitRequested;
};
