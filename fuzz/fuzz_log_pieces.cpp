// The raw log decoded piece by piece, as the monitor reads it while the script
// writes, gives the same text as decoding it at once: the first byte sets where
// the pieces are cut, the rest is the log. Decoded under UTF-8, the locale's
// encoding in practice, where a character split between reads and a broken
// one are the cases that matter.
#include "install/log/logdecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool utf8 = useLocalEncoding("UTF-8");
    if (!utf8)
        abort();
    if (size == 0)
        return 0;
    const unsigned cuts = data[0];
    // The reader stops at a zero byte before anything is decoded.
    QByteArray log(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (log.contains('\0'))
        log.truncate(log.indexOf('\0'));

    LogDecoder decoder;
    QString text;
    QByteArray pending; // read again with the next piece, as the reader does
    int start = 0;
    for (int i = 0; start < log.size(); ++i) {
        // Pieces of 1 to 8 bytes, the lengths taken from the first byte's bits.
        const int length = 1 + int((cuts >> (i % 6)) & 7);
        pending += log.mid(start, length);
        start += length;
        pending = pending.mid(decoder.decode(pending, text));
    }
    decoder.decodeToEnd(pending, text);
    if (text != QString::fromLocal8Bit(log.constData(), log.size()))
        abort();
    return 0;
}
