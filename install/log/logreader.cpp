/*
 * Turns a growing file into successive pieces of text, opening the path anew at each read so that
 * a replaced file shows by its device and inode. The position advances only past bytes the decoder
 * used; the rest is held until more bytes come or finish() decodes it.
 */
#include "logreader.h"

#include "install/log/filerange.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// About ten milliseconds of work for the monitor; more is read in the turns
// that follow.
static const qint64 mostBytesPerRead = 128 * 1024;

LogReader::LogReader(const QString &path)
    : path(QFile::encodeName(path))
{
}

LogReader::~LogReader() = default;

void LogReader::restart()
{
    // The next read that opens the file resets all other state and reports its text as whole.
    known = false;
}

LogReader::Text LogReader::read()
{
    Text result;
    // A log that is not there yet or cannot be read gives no text; the next
    // tick tries again.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return result;
    }
    if (!known || status.st_dev != device || status.st_ino != inode || status.st_size < size) {
        known = true;
        device = status.st_dev;
        inode = status.st_ino;
        size = 0;
        decoded = 0;
        held.clear();
        zeroFound = false;
        decoder = std::make_unique<LogDecoder>();
        result.whole = true;
    }
    if (!zeroFound && status.st_size > size) {
        // Starts at the decoded position, not at the old size: with 10 bytes seen and 8 decoded, a
        // file of 15 gives 7 bytes, the 2 held ones first.
        QByteArray bytes = readRange(fd, decoded, std::min<qint64>(status.st_size - decoded, mostBytesPerRead));
        size = decoded + bytes.size();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0) {
            bytes.truncate(zero);
            decoder->decodeToEnd(bytes, result.text);
            decoded += bytes.size();
            held.clear();
            zeroFound = true;
        } else {
            const int used = decoder->decode(bytes, result.text);
            decoded += used;
            held = bytes.mid(used);
        }
        result.more = !zeroFound && status.st_size > size;
    }
    ::close(fd);
    return result;
}

QString LogReader::finish()
{
    QString text;
    // Before the first read there is no decoder, but nothing is held either.
    if (!held.isEmpty()) {
        decoder->decodeToEnd(held, text);
        decoded += held.size();
        held.clear();
    }
    return text;
}
