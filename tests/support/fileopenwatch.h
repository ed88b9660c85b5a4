#pragma once

#include <QString>

// Tells whether any file in a folder was opened or read since the watch began
// (inotify), so a test can check that nothing was asked for, without timing.
class FileOpenWatch
{
public:
    explicit FileOpenWatch(const QString &folder);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    bool isValid() const { return watch >= 0; }
    // The names opened so far ("" for the folder itself).
    QStringList opened();

private:
    int fd = -1;
    int watch = -1;
};
