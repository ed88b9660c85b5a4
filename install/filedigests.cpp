#include "filedigests.h"

#include "net/sha256stream.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AuthorisedFile hashRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return AuthorisedFile();
    }
    Sha256Stream digest;
    qint64 size = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), size_t(buffer.size()))) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return AuthorisedFile();
        }
        digest.addData(buffer.constData(), n);
        size += n;
    }
    ::close(fd);
    return { digest.takeHexDigest(), size };
}

FileDigests::FileDigests(const QStringList &paths, QObject *parent)
    : QObject(parent)
{
    thread = QThread::create([this, paths] {
        for (const QString &path : paths) {
            const AuthorisedFile file = hashRegularFile(path);
            if (!file.sha256.isEmpty())
                results.insert(path, file);
        }
    });
    connect(thread, &QThread::finished, this, [this] {
        done = true;
        emit finished();
    });
    thread->start();
}

FileDigests::~FileDigests()
{
    thread->wait();
    delete thread;
}
