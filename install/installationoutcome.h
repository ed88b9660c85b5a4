#pragma once

#include <QString>

// How the run ended, as the log monitor and the runner saw it.
enum class RunOutcome {
    Undecided, // no end marker, no refusal: the run may still be going
    Finished,
    Aborted,
    // The privileged run ended refused (pkexec's 126 or 127) before the script
    // wrote anything: the authorisation was refused or dismissed, or the script
    // could not be run.
    Refused,
};

// The outcome the run's flags describe; an end the log decided wins over a
// refusal.
RunOutcome runOutcome(bool finished, bool aborted, bool refused);

// The final page's message.
QString outcomeMessage(RunOutcome outcome);

// Whether closing the wizard asks for a restart.
bool restartRequested(RunOutcome outcome, bool restartChecked);

// The message box text and final-page text for a refused authorisation.
QString refusedAuthorisationText();

// What is known of a run whose process ended before it wrote anything the
// installer could read: what the process wrote on its own output (root's
// refusal of its folder or of the log's grant, say) and the signal that ended
// it (0 for none). Plain text, for below the log.
QString earlyEndNote(const QByteArray &output, int signal);
