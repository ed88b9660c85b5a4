#include "logfiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString rawLogPath(const QString &runFolder, pid_t processId)
{
    return runFolder + QStringLiteral("/.tessaline_installer.%1").arg(qint64(processId));
}

bool createRawLog(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
static int openCopy(const QByteArray &path)
{
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.constData(), flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    return ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
}

static bool isOwnPlainFile(int fd)
{
    struct stat status = {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && status.st_nlink == 1;
}

bool writeLogCopy(const QString &path, const QByteArray &content)
{
    const int fd = openCopy(QFile::encodeName(path));
    if (fd < 0)
        return false;
    if (!isOwnPlainFile(fd) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    return written == content.size();
}
