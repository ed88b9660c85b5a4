#pragma once

#include "install/installationscript.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QThread;

// A file opened for reading, by the path it was opened at.
struct OpenFile
{
    QString path;
    int descriptor = -1;
};

// The SHA-256 and size of a few files, computed in a thread of its own: the
// offline payload's archive may be large, and the window stays live while it
// is read once. The files are read from descriptors opened before: what is
// hashed is the file that was checked, whatever has happened at its path
// since. The thread reads only its own copy of the files and hands over the
// digests by ending; nothing else is shared.
class FileDigests : public QObject
{
    Q_OBJECT

public:
    // Takes the descriptors, and closes each once read.
    FileDigests(const QList<OpenFile> &files, QObject *parent);
    // Waits for the thread.
    ~FileDigests() override;

    bool isDone() const { return done; }
    // Once done: each file's digest (64 lower-case hex digits) and the number
    // of bytes hashed, by path; a file that could not be read whole has none...
    QHash<QString, AuthorisedFile> digests() const { return done ? results : QHash<QString, AuthorisedFile>(); }
    // ...but the system's error number of the read that failed.
    QHash<QString, int> readErrors() const { return done ? errors : QHash<QString, int>(); }

signals:
    void finished();

private:
    QThread *thread = nullptr;
    // Written by the thread only, read once it has ended.
    QHash<QString, AuthorisedFile> results;
    QHash<QString, int> errors;
    bool done = false;
};

// What reading a descriptor to its end gave: the SHA-256 of its bytes, as 64
// lower-case hex digits, and how many they were; or, when a read failed, the
// system's error number.
struct [[nodiscard]] DescriptorDigest
{
    std::optional<AuthorisedFile> digest;
    int error = 0;
};
DescriptorDigest descriptorSha256(int descriptor);
