#pragma once

#include "install/log/logdecoder.h"

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/types.h>

// Follows the raw log while the script appends to it. Each read takes only the
// bytes added since the last one and decodes them (LogDecoder), up to the first
// zero byte, into exactly the text that decoding the whole file would give. A
// log that shrank or was replaced is read whole again.
class LogReader
{
public:
    struct Text
    {
        QString text;
        bool whole = false; // the whole log's text, not only what was added
        bool more = false; // the log holds more than this read took
    };

    explicit LogReader(const QString &path);
    ~LogReader();

    // What the log gained since the last read, or its whole text when it is
    // read anew, at most a few megabytes at a time. Nothing when it cannot be
    // opened.
    Text read();

    // The text read whole was not taken over: read the log whole next time too.
    void restart();

    // Bytes at the end that may still become a character.
    bool holdsBytes() const { return !held.isEmpty(); }

    // Decodes the bytes held back as they stand, as decoding the whole log
    // would: nothing more will complete them.
    QString finish();

private:
    QByteArray path;
    bool known = false; // the fields below describe the file last read
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0; // bytes in the file when last read
    qint64 decoded = 0; // bytes decoded; the bytes after them are read again
    QByteArray held; // what follows the decoded bytes, up to size
    bool zeroFound = false;
    std::unique_ptr<LogDecoder> decoder;
};
