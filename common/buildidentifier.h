#pragma once

#include <QString>

// "yyMMdd-HHmm" from the compiler's date text ("Apr 21 2017", a one-digit day
// padded with a blank) and time text ("20:38:05"), whatever the system's language.
QString buildIdentifierFrom(const QString &dateText, const QString &timeText);

// This build's identifier, fixed before main() runs.
const QString &buildIdentifier();
