/*
 * Hashes already opened files on a worker thread and announces the end in the owner's thread. The
 * worker fills the two result tables, and the finished handler then makes them readable.
 */
#include "filedigests.h"

#include "net/sha256stream.h"

#include <QThread>

#include <cerrno>
#include <unistd.h>

// Reading starts at the descriptor's current offset and leaves it open for the caller to close.
DescriptorDigest descriptorSha256(int descriptor)
{
    Sha256Stream digest;
    qint64 size = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = ::read(descriptor, buffer.data(), size_t(buffer.size()))) != 0) {
        // An interrupted read delivered no bytes, so repeating it loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return { std::nullopt, errno };
        digest.addData(buffer.constData(), n);
        size += n;
    }
    return { AuthorisedFile { digest.takeHexDigest(), size }, 0 };
}

FileDigests::FileDigests(const QList<OpenFile> &files, QObject *parent)
    : QObject(parent)
{
    thread = QThread::create([this, files] {
        for (const OpenFile &file : files) {
            const DescriptorDigest read = descriptorSha256(file.descriptor);
            ::close(file.descriptor);
            if (read.digest)
                results.insert(file.path, *read.digest);
            else
                errors.insert(file.path, read.error);
        }
    });
    // With this object as context the handler runs in its thread, so the flag needs no lock.
    connect(thread, &QThread::finished, this, [this] {
        done = true;
        emit finished();
    });
    thread->start();
}

FileDigests::~FileDigests()
{
    // The worker writes into this object's members, so it must end before they are destroyed.
    thread->wait();
    delete thread;
}
