#include "logfiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
static int openCopy(const QByteArray &path)
{
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.constData(), flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    return ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
}

static bool isOwnPlainFile(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

static bool writeAll(int fd, const QByteArray &content, qint64 offset)
{
    qint64 written = 0;
    while (written < content.size()) {
        const ssize_t n
            = ::pwrite(fd, content.constData() + written, size_t(content.size() - written), off_t(offset + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

LogCopy::LogCopy(const QString &path)
    : path(QFile::encodeName(path))
{
}

bool LogCopy::write(const QByteArray &content)
{
    return writeAt(true, 0, QByteArray(), [&content] { return content; });
}

bool LogCopy::replaceEnd(qint64 replaced, const QByteArray &bytes, const std::function<QByteArray()> &whole)
{
    return writeAt(false, replaced, bytes, whole);
}

bool LogCopy::writeAt(bool whole, qint64 replaced, const QByteArray &bytes, const std::function<QByteArray()> &content)
{
    const bool wasKnown = known;
    known = false;
    const int fd = openCopy(path);
    if (fd < 0)
        return false;
    struct stat status = {};
    // The log may hold what only the installer's user is to see (an initial
    // password, say): an earlier copy that others could read is made private.
    if (::fstat(fd, &status) != 0 || !isOwnPlainFile(status)
        || ((status.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return false;
    }
    // Checked on the open file: what is written is what was looked at.
    const bool asLeft
        = wasKnown && status.st_dev == device && status.st_ino == inode && status.st_size == size && replaced <= size;
    qint64 end = 0;
    bool written = false;
    if (!whole && asLeft) {
        end = size - replaced + bytes.size();
        written = writeAll(fd, bytes, size - replaced) && (end >= size || ::ftruncate(fd, end) == 0);
    } else {
        const QByteArray text = content();
        end = text.size();
        written = ::ftruncate(fd, 0) == 0 && writeAll(fd, text, 0);
    }
    ::close(fd);
    if (written) {
        known = true;
        device = status.st_dev;
        inode = status.st_ino;
        size = end;
    }
    return written;
}
