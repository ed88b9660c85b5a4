#pragma once

#include <QString>

// How the run ended, as the log monitor and the runner saw it.
struct RunOutcome
{
    bool finished = false;
    bool aborted = false;
    // The privileged run ended refused (pkexec's 126 or 127) before the script
    // wrote anything: the authorisation was refused or dismissed, or the script
    // could not be run.
    bool refused = false;
};

// The final page's message.
QString outcomeMessage(const RunOutcome &outcome);

// Whether closing the wizard asks for a restart.
bool restartRequested(const RunOutcome &outcome, bool restartChecked);

// The message box text and final-page text for a refused authorisation.
QString refusedAuthorisationText();
