#include "filedigests.h"

#include "net/sha256stream.h"

#include <QThread>

#include <cerrno>
#include <unistd.h>

AuthorisedFile descriptorSha256(int descriptor, int &error)
{
    Sha256Stream digest;
    qint64 size = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = ::read(descriptor, buffer.data(), size_t(buffer.size()))) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return AuthorisedFile();
        }
        digest.addData(buffer.constData(), n);
        size += n;
    }
    error = 0;
    return { digest.takeHexDigest(), size };
}

FileDigests::FileDigests(const QList<OpenFile> &files, QObject *parent)
    : QObject(parent)
{
    thread = QThread::create([this, files] {
        for (const OpenFile &file : files) {
            int error = 0;
            const AuthorisedFile digest = descriptorSha256(file.descriptor, error);
            ::close(file.descriptor);
            if (digest.sha256.isEmpty())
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
