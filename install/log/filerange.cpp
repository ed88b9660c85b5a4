/*
 * Both loops use pread and pwrite, which leave the descriptor's own file position alone, and
 * continue a short transfer where it stopped.
 */
#include "filerange.h"

#include <cerrno>
#include <unistd.h>

QByteArray readRange(int fd, qint64 offset, qint64 length)
{
    // A negative length, as when the offset lies past the end, reads nothing.
    QByteArray bytes(int(qMax<qint64>(0, length)), Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        // Asked for 100 bytes with 60 left, the second call returns 0 and 60 are kept.
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(int(got));
    return bytes;
}

bool writeRange(int fd, const char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Earlier rounds may already have changed the file.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
