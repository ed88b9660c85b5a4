#pragma once

#include "install/installationscript.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QThread;

// The SHA-256 and size of a few files, computed in a thread of its own: the offline
// payload's archive may be large, and the window stays live while it is read
// once. The thread reads only its own copy of the paths and hands over the
// digests by ending; nothing else is shared.
class FileDigests : public QObject
{
    Q_OBJECT

public:
    FileDigests(const QStringList &paths, QObject *parent);
    // Waits for the thread.
    ~FileDigests() override;

    bool isDone() const { return done; }
    // Once done: each file's digest (64 lower-case hex digits) and the number
    // of bytes hashed, by path; a file that could not be read whole has none.
    QHash<QString, AuthorisedFile> digests() const { return done ? results : QHash<QString, AuthorisedFile>(); }

signals:
    void finished();

private:
    QThread *thread = nullptr;
    QHash<QString, AuthorisedFile> results; // written by the thread only, read once it has ended
    bool done = false;
};

// The SHA-256 of a regular file's bytes as 64 lower-case hex digits and how
// many bytes were read, the file opened without following a link; an empty
// digest when it cannot be read whole.
AuthorisedFile hashRegularFile(const QString &path);
