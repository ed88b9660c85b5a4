#include "logdecoder.h"

int LogDecoder::decode(const QByteArray &bytes, QString &text)
{
    // The converter would keep the bytes of an unfinished character and, if the
    // next bytes do not finish it, count them as one bad character where
    // decoding all at once counts each byte. They are given again instead.
    const int used = bytes.size() - int(decoder.decodeComplete(bytes, text));
    // A byte order mark is skipped only at the very start of the log.
    if (used > 0)
        decoder.keepByteOrderMarks();
    return used;
}

void LogDecoder::decodeToEnd(const QByteArray &bytes, QString &text)
{
    const int used = decode(bytes, text);
    // On their own, without a state, the unfinished bytes come out as they do
    // at the end of the whole log.
    if (used < bytes.size())
        text += LocalTextDecoder::decodeAlone(bytes.constData() + used, bytes.size() - used);
}
