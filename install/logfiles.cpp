#include "logfiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString rawLogPathFor(pid_t processId)
{
    return QStringLiteral("/tmp/.tessaline_installer.%1").arg(qint64(processId));
}

bool createRawLog(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The script hands the file to root; the installer must still read it,
    // whatever the umask.
    const bool readable = ::fchmod(fd, 0644) == 0;
    ::close(fd);
    return readable;
}

bool writeLogCopy(const QString &path, const QByteArray &content)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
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
