#include "payloadplace.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

bool isAdministratorsGroup(gid_t group, const QByteArray &name)
{
    return group == 0 || name == "admin" || name == "sudo" || name == "wheel";
}

bool othersCannotChange(const PlaceEntry &entry, uid_t user)
{
    if (S_ISLNK(entry.mode))
        return false;
    if (entry.owner != 0 && entry.owner != user)
        return false;
    if (S_ISDIR(entry.mode) && (entry.mode & S_ISVTX))
        return true;
    if (entry.mode & S_IWOTH)
        return false;
    return !(entry.mode & S_IWGRP) || isAdministratorsGroup(entry.group, entry.groupName);
}

QByteArray firstChangeableEntry(const QList<PlaceEntry> &chain, uid_t user)
{
    for (const PlaceEntry &entry : chain)
        if (!othersCannotChange(entry, user))
            return entry.path;
    return QByteArray();
}

// Empty when the group is unknown: it then counts as anyone's.
static QByteArray groupName(gid_t group)
{
    // The entry holds the members' names too: a large group needs room.
    for (int size = 16384; size <= (1 << 24); size *= 4) {
        QByteArray buffer(size, Qt::Uninitialized);
        struct group entry = {};
        struct group *found = nullptr;
        const int result = ::getgrgid_r(group, &entry, buffer.data(), size_t(buffer.size()), &found);
        if (result == ERANGE)
            continue;
        return result == 0 && found ? QByteArray(found->gr_name) : QByteArray();
    }
    return QByteArray();
}

static PlaceEntry placeEntry(const QByteArray &path, const struct stat &status)
{
    PlaceEntry entry;
    entry.path = path;
    entry.mode = status.st_mode;
    entry.owner = status.st_uid;
    entry.group = status.st_gid;
    if (status.st_mode & S_IWGRP)
        entry.groupName = groupName(status.st_gid);
    return entry;
}

static PayloadRefusal refusal(PayloadRefusal::Kind kind, const QByteArray &path, int error = 0)
{
    return { kind, QFile::decodeName(path), error };
}

// "/", then every folder down to the resolved folder, itself included.
static PayloadRefusal checkFolders(const QByteArray &folder)
{
    QList<QByteArray> paths { QByteArray("/") };
    for (int from = 1; from < folder.size();) {
        int next = folder.indexOf('/', from);
        if (next < 0)
            next = folder.size();
        paths << folder.left(next);
        from = next + 1;
    }
    QList<PlaceEntry> chain;
    for (const QByteArray &path : paths) {
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0)
            return refusal(PayloadRefusal::CannotRead, path, errno);
        chain << placeEntry(path, status);
    }
    const QByteArray changeable = firstChangeableEntry(chain, ::geteuid());
    return changeable.isEmpty() ? PayloadRefusal() : refusal(PayloadRefusal::OthersCanChange, changeable);
}

static PayloadRefusal openPayloadFile(const QString &path, OpenFile &file)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return errno == ENOENT ? PayloadRefusal() : refusal(PayloadRefusal::CannotRead, QFile::encodeName(path), errno);
    const QByteArray canonical(resolved);
    const int slash = canonical.lastIndexOf('/');
    const PayloadRefusal folders = checkFolders(slash <= 0 ? QByteArray("/") : canonical.left(slash));
    if (folders.kind != PayloadRefusal::None)
        return folders;

    // Nothing but a regular file is opened: opening a device may act on it.
    struct stat seen = {};
    if (::lstat(canonical.constData(), &seen) != 0)
        return refusal(PayloadRefusal::CannotRead, canonical, errno);
    if (!othersCannotChange(placeEntry(canonical, seen), ::geteuid()))
        return refusal(PayloadRefusal::OthersCanChange, canonical);
    if (!S_ISREG(seen.st_mode))
        return refusal(PayloadRefusal::NotRegularFile, canonical);
    const int descriptor = ::open(canonical.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return refusal(PayloadRefusal::CannotRead, canonical, errno);
    // The file opened is the one just checked.
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0) {
        const int error = errno;
        ::close(descriptor);
        return refusal(PayloadRefusal::CannotRead, canonical, error);
    }
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino
        || !othersCannotChange(placeEntry(canonical, opened), ::geteuid())) {
        ::close(descriptor);
        return refusal(PayloadRefusal::OthersCanChange, canonical);
    }
    file = { QFile::decodeName(canonical), descriptor };
    return PayloadRefusal();
}

PayloadRefusal openPayload(const QStringList &paths, const QString &installerFolder, QList<OpenFile> &opened)
{
    opened.clear();
    if (!installerFolder.isEmpty()) {
        char resolved[PATH_MAX];
        if (!::realpath(QFile::encodeName(installerFolder).constData(), resolved))
            return refusal(PayloadRefusal::CannotRead, QFile::encodeName(installerFolder), errno);
        const PayloadRefusal folders = checkFolders(resolved);
        if (folders.kind != PayloadRefusal::None)
            return folders;
    }
    for (const QString &path : paths) {
        OpenFile file;
        const PayloadRefusal refused = openPayloadFile(path, file);
        if (refused.kind != PayloadRefusal::None) {
            for (const OpenFile &done : qAsConst(opened))
                if (done.descriptor >= 0)
                    ::close(done.descriptor);
            opened.clear();
            return refused;
        }
        opened << file;
    }
    return PayloadRefusal();
}
