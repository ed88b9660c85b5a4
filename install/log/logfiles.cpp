#include "logfiles.h"

#include "install/log/filerange.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogCopy::LogCopy(const QString &path)
    : wanted(QFile::encodeName(path))
    , current(wanted)
{
}

LogCopy::~LogCopy()
{
    if (file >= 0)
        ::close(file);
}

QString LogCopy::path() const
{
    return file >= 0 && !failed ? QFile::decodeName(current) : QString();
}

// A regular file of the installer's user with no other name at `where`, opened
// or created; -1 for anything else. O_NONBLOCK: opening a FIFO would otherwise
// wait for a writer.
int LogCopy::openAt(const QByteArray &where)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(where.constData(), flags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(where.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return -1;
    // Checked on the open file: what is written is what was looked at.
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1
        || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes `fd` the copy: the first `keep` bytes of the file written so far,
// copied over.
bool LogCopy::moveTo(int fd, qint64 keep)
{
    bool copied = ::ftruncate(fd, 0) == 0;
    QByteArray buffer;
    for (qint64 offset = 0; copied && offset < keep; offset += buffer.size()) {
        buffer = read(offset, std::min<qint64>(keep - offset, 4 << 20));
        copied = !buffer.isEmpty() && writeRange(fd, buffer.constData(), buffer.size(), offset);
    }
    struct stat status = {};
    if (!copied || ::fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    if (file >= 0)
        ::close(file);
    file = fd;
    device = status.st_dev;
    inode = status.st_ino;
    written = keep;
    return true;
}

void LogCopy::replaceEnd(qint64 replaced, const QByteArray &bytes)
{
    if (!failed)
        failed = !writeEnd(replaced, bytes);
}

bool LogCopy::writeEnd(qint64 replaced, const QByteArray &bytes)
{
    const qint64 keep = std::max<qint64>(0, written - replaced);
    int fd = openAt(current);
    if (fd < 0 && current == wanted) {
        // The path is taken: a folder of the copy's own, unguessable and
        // private, beside it.
        if (ownFolder.isEmpty()) {
            QByteArray folder
                = QFile::encodeName(QFileInfo(QFile::decodeName(wanted)).path()) + "/tessaline-log.XXXXXX";
            if (::mkdtemp(folder.data()))
                ownFolder = folder;
        }
        if (!ownFolder.isEmpty()) {
            current = ownFolder + '/' + QFile::encodeName(QFileInfo(QFile::decodeName(wanted)).fileName());
            fd = openAt(current);
        }
    }
    if (fd < 0)
        return false;
    struct stat status = {};
    const bool same = file >= 0 && ::fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
    if (same) {
        ::close(fd);
    } else if (!moveTo(fd, keep)) {
        return false;
    }
    if (!writeRange(file, bytes.constData(), bytes.size(), keep) || ::ftruncate(file, keep + bytes.size()) != 0)
        return false;
    written = keep + bytes.size();
    return true;
}

QByteArray LogCopy::read(qint64 offset, qint64 length) const
{
    if (file < 0)
        return QByteArray();
    return readRange(file, offset, std::min(length, written - offset));
}

void LogCopy::writeAt(qint64 offset, const QByteArray &bytes)
{
    if (failed)
        return;
    if (file < 0 || !writeRange(file, bytes.constData(), bytes.size(), offset)) {
        failed = true;
        return;
    }
    written = std::max(written, offset + bytes.size());
}

void LogCopy::truncate(qint64 length)
{
    if (failed)
        return;
    if (file < 0 || ::ftruncate(file, length) != 0) {
        failed = true;
        return;
    }
    written = length;
}
