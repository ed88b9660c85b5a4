#include "filedigests.h"

#include "net/sha256stream.h"

#include <QThread>

#include <cerrno>
#include <unistd.h>

QByteArray descriptorSha256(int descriptor, int &error)
{
    Sha256Stream digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = ::read(descriptor, buffer.data(), size_t(buffer.size()))) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return QByteArray();
        }
        digest.addData(buffer.constData(), n);
    }
    error = 0;
    return digest.takeHexDigest();
}

FileDigests::FileDigests(const QList<OpenFile> &files, QObject *parent)
    : QObject(parent)
{
    thread = QThread::create([this, files] {
        for (const OpenFile &file : files) {
            int error = 0;
            const QByteArray digest = descriptorSha256(file.descriptor, error);
            ::close(file.descriptor);
            if (digest.isEmpty())
                errors.insert(file.path, error);
            else
                results.insert(file.path, digest);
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
