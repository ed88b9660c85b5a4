/*
 * Computes bytes from their index; i / 509 breaks the 256-byte repeat.
 */
#include "bytepattern.h"

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed + i / 509) & 0xff);
    return bytes;
}
