#include "runoutput.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Not pipe2: macOS has none. Nothing else of the installer starts a process
// while this runs on the main thread.
RunOutput::RunOutput()
{
    int ends[2] = { -1, -1 };
    if (::pipe(ends) != 0)
        return;
    reader = ends[0];
    writer = ends[1];
    // The process's own ends are its standard output and error, which exec
    // keeps; only the reading end waits for nothing.
    if (::fcntl(reader, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(writer, F_SETFD, FD_CLOEXEC) != 0
        || ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(reader);
        ::close(writer);
        reader = writer = -1;
    }
}

RunOutput::~RunOutput()
{
    closeWritingEnd();
    if (reader >= 0)
        ::close(reader);
}

void RunOutput::closeWritingEnd()
{
    if (writer >= 0)
        ::close(writer);
    writer = -1;
}

void RunOutput::read()
{
    if (reader < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        if (kept.size() < limit)
            kept.append(buffer, int(qMin<ssize_t>(got, limit - kept.size())));
    }
}
