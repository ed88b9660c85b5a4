#include "filedigests.h"

#include "net/sha256stream.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray regularFileSha256(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return QByteArray();
    }
    Sha256Stream digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), size_t(buffer.size()))) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return QByteArray();
        }
        digest.addData(buffer.constData(), n);
    }
    ::close(fd);
    return digest.takeHexDigest();
}

FileDigests::FileDigests(const QStringList &paths, QObject *parent)
    : QObject(parent)
{
    thread = QThread::create([this, paths] {
        for (const QString &path : paths) {
            const QByteArray digest = regularFileSha256(path);
            if (!digest.isEmpty())
                results.insert(path, digest);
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
