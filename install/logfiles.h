#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

// A copy of the log in a folder that other users share. Only a regular file of
// the installer's user with no other name is written, or a file newly created;
// anything else (a link, a FIFO, a device, another user's file, a hard link) is
// skipped, and no call blocks. Only the installer's user may read the copy
// (0600). The copy grows with the log: it remembers which
// file it wrote last and how long it left it, so that the next write only
// replaces its end. Every write opens the path anew under these rules.
class LogCopy
{
public:
    explicit LogCopy(const QString &path);

    // Replaces the whole content. True when all was written.
    [[nodiscard]] bool write(const QByteArray &content);

    // Replaces the last `replaced` bytes of what the last write left with
    // `bytes`. When the file at the path is not the one left so (another file,
    // another length, or the last write failed), writes whole() instead.
    [[nodiscard]] bool replaceEnd(qint64 replaced, const QByteArray &bytes, const std::function<QByteArray()> &whole);

private:
    bool writeAt(bool whole, qint64 replaced, const QByteArray &bytes, const std::function<QByteArray()> &content);

    QByteArray path;
    bool known = false; // the fields below describe the file as the last write left it
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
};
