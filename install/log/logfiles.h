#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A copy of the log in a folder that other users share, readable by the
// installer's user alone (0600). It is written at its path when that holds a
// regular file of the installer's user with no other name, or nothing (it is
// then created); anything else there (another user's file, a link, a FIFO, a
// hard link) is left alone, and the copy goes to the same name in a folder of
// its own, made once, private, next to the path ("tessaline-log.XXXXXX"). No
// call blocks.
//
// The copy grows with the log: each write replaces its end. It keeps the file
// it wrote open, so that a copy removed or replaced meanwhile is written again
// whole from that file, at its path or in its own folder, whatever its length.
//
// A write that fails leaves a copy that no longer holds the log: from then on
// the copy has no path, and nothing more is written to it. Its failures stay
// silent but for that.
class LogCopy
{
public:
    explicit LogCopy(const QString &path);
    ~LogCopy();
    LogCopy(const LogCopy &) = delete;
    LogCopy &operator=(const LogCopy &) = delete;

    // Replaces the last `replaced` bytes of the copy with `bytes`.
    void replaceEnd(qint64 replaced, const QByteArray &bytes);

    // The copy as written, for rewriting it in place: its bytes from
    // `offset`, at most `length`, also after a failed write, which never
    // passes what was read; a write at `offset`; its new end.
    QByteArray read(qint64 offset, qint64 length) const;
    void writeAt(qint64 offset, const QByteArray &bytes);
    void truncate(qint64 length);

    qint64 size() const { return written; }
    // Where the copy is, or empty when it could not be written.
    QString path() const;

private:
    int openAt(const QByteArray &where);
    bool moveTo(int fd, qint64 keep);
    bool writeEnd(qint64 replaced, const QByteArray &bytes);

    QByteArray wanted; // the path asked for
    QByteArray current; // where the copy is written
    QByteArray ownFolder; // made when the path was taken
    int file = -1; // the file last written, open for reading and writing
    dev_t device = 0;
    ino_t inode = 0;
    qint64 written = 0;
    bool failed = false; // a write failed: the copy no longer holds the log
};
