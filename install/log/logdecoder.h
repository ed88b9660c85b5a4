#pragma once

#include "common/toolkitcompat.h"

#include <QByteArray>
#include <QString>

// Decodes the raw log from the local 8-bit encoding piece by piece, as the
// script writes it, into exactly the text that decoding all of it at once
// gives: a character split between two pieces is decoded once complete, and
// a broken one counts as the same bad characters.
class LogDecoder
{
public:
    // Appends the text of `bytes`, which follow those decoded before. Returns
    // how many bytes were used: those of a character still unfinished at the
    // end are to be given again with what follows them.
    int decode(const QByteArray &bytes, QString &text);

    // Appends the text of `bytes` as the end of the log: an unfinished
    // character is decoded as it stands.
    void decodeToEnd(const QByteArray &bytes, QString &text);

private:
    LocalTextDecoder decoder;
};
