/*
 * Sets up a wizard run that reads from a loopback repository.
 */
#include "onlineroad.h"

StartupState onlineOnlyStartup()
{
    StartupState startup;
    startup.builtInEulaText = QStringLiteral("<p>Built-in EULA</p>");
    startup.builtInNdaText = QStringLiteral("<p>Built-in NDA</p>");
    return startup;
}

OnlineRoad::OnlineRoad(const StartupState &startup, RecordingSystemActions::Runner runner,
                       QMessageBox::StandardButton answer)
    : InstallRun(startup, runner, answer)
{
    // LoopbackRepository is the first base, so the server is set up before the wizard exists.
    wizard.setRepositoryBaseUrl(repository.baseUrl());
}
