/*
 * Collects inotify events for one folder and hands out their names on request.
 */
#include "fileopenwatch.h"

#include <QFile>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

FileOpenWatch::FileOpenWatch(const QString &folder)
    : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // When inotify is unavailable, watch stays -1 and isValid() is false.
    if (fd >= 0)
        watch = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
}

FileOpenWatch::~FileOpenWatch()
{
    if (fd >= 0)
        ::close(fd);
}

QStringList FileOpenWatch::opened()
{
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    // The descriptor is non-blocking, so an empty queue ends the loop with -1; a second call
    // returns newer events only.
    while ((length = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            names << QFile::decodeName(event->len ? event->name : "");
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return names;
}
