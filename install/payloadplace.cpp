#include "payloadplace.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

bool isAdministratorsGroup(gid_t group, const QByteArray &name, PlaceSystem system)
{
    if (system == PlaceSystem::MacOS)
        return group == 0 || name == "admin";
    return name == "sudo" || name == "wheel";
}

static bool isRootOrUser(quint32 id, uid_t user)
{
    return id == 0 || id == user;
}

static bool aclLetsOthersWrite(const QList<AclWriter> &writers, uid_t user, PlaceSystem system)
{
    for (const AclWriter &writer : writers) {
        if (writer.kind == AclWriter::User && isRootOrUser(writer.id, user))
            continue;
        if (writer.kind == AclWriter::Group && isAdministratorsGroup(gid_t(writer.id), writer.name, system))
            continue;
        return true;
    }
    return false;
}

bool othersCannotChange(const PlaceEntry &entry, uid_t user, PlaceSystem system)
{
    if (!isRootOrUser(entry.owner, user))
        return false;
    if (S_ISLNK(entry.mode))
        return true;
    // Even in a sticky folder: on macOS an ACL's delete may reach past it.
    if (aclLetsOthersWrite(entry.aclWriters, user, system))
        return false;
    if (S_ISDIR(entry.mode) && (entry.mode & S_ISVTX))
        return true;
    if (entry.mode & S_IWOTH)
        return false;
    return !(entry.mode & S_IWGRP) || isAdministratorsGroup(entry.group, entry.groupName, system);
}

QByteArray firstChangeableEntry(const QList<PlaceEntry> &chain, uid_t user, PlaceSystem system)
{
    for (const PlaceEntry &entry : chain)
        if (!othersCannotChange(entry, user, system))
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

static PayloadRefusal refusal(PayloadRefusal::Kind kind, const QByteArray &path, int error = 0)
{
    return { kind, QFile::decodeName(path), error };
}

namespace {

constexpr int maxLinks = 40;

// The names of a path's entries, "." and empty ones left out.
QList<QByteArray> pathNames(const QByteArray &path)
{
    QList<QByteArray> names;
    for (const QByteArray &name : path.split('/'))
        if (!name.isEmpty() && name != ".")
            names << name;
    return names;
}

// A walk down a path from "/": the folders passed so far, each open and
// checked, the last one the folder the next entry is opened in. A path's
// strings are never looked up whole; each entry is found in the folder that
// holds it, by that folder's descriptor.
class PathWalk
{
public:
    explicit PathWalk(uid_t user)
        : user(user)
    {
    }
    ~PathWalk() { closeFolders(0); }
    PathWalk(const PathWalk &) = delete;
    PathWalk &operator=(const PathWalk &) = delete;

    // Walks to the folder at the path, or to the file at it, which is then
    // opened. A file that is not there is no refusal: `opened` stays closed.
    PayloadRefusal toFolder(const QByteArray &path) { return walk(path, nullptr); }
    PayloadRefusal toFile(const QByteArray &path, OpenFile &opened) { return walk(path, &opened); }

private:
    struct Folder
    {
        int descriptor = -1;
        QByteArray path;
    };

    PayloadRefusal walk(const QByteArray &path, OpenFile *file);
    PayloadRefusal enterRoot();
    PayloadRefusal enterFolder(const QByteArray &name, const QByteArray &path);
    PayloadRefusal openFile(const QByteArray &name, const QByteArray &path, OpenFile &file);
    // What the descriptor shows, its ACL's writers included.
    PayloadRefusal check(int descriptor, const QByteArray &path);
    void closeFolders(int kept)
    {
        while (folders.size() > kept)
            ::close(folders.takeLast().descriptor);
    }

    const uid_t user;
    QList<Folder> folders;
};

PayloadRefusal PathWalk::check(int descriptor, const QByteArray &path)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return refusal(PayloadRefusal::CannotRead, path, errno);
    EntryAcl acl = readEntryAcl(descriptor);
    if (acl.error != 0)
        return refusal(PayloadRefusal::CannotRead, path, acl.error);
    PlaceEntry entry { path, status.st_mode, status.st_uid, status.st_gid, QByteArray(), acl.writers };
    if (status.st_mode & S_IWGRP)
        entry.groupName = groupName(status.st_gid);
    for (AclWriter &writer : entry.aclWriters)
        if (writer.kind == AclWriter::Group)
            writer.name = groupName(gid_t(writer.id));
    if (!othersCannotChange(entry, user))
        return refusal(PayloadRefusal::OthersCanChange, path);
    return PayloadRefusal();
}

PayloadRefusal PathWalk::enterRoot()
{
    closeFolders(folders.isEmpty() ? 0 : 1);
    if (!folders.isEmpty())
        return PayloadRefusal();
    const QByteArray root("/");
    const int descriptor = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return refusal(PayloadRefusal::CannotRead, root, errno);
    folders << Folder { descriptor, root };
    return check(descriptor, root);
}

PayloadRefusal PathWalk::enterFolder(const QByteArray &name, const QByteArray &path)
{
    const int above = folders.last().descriptor;
    int descriptor = ::openat(above, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#ifdef O_PATH
    // A folder the user may pass through but not list.
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::openat(above, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#endif
    if (descriptor < 0)
        return refusal(PayloadRefusal::CannotRead, path, errno);
    folders << Folder { descriptor, path };
    return check(descriptor, path);
}

PayloadRefusal PathWalk::openFile(const QByteArray &name, const QByteArray &path, OpenFile &file)
{
    // Nothing but a regular file is opened: opening a device may act on it,
    // and a FIFO would wait for a writer.
    const int descriptor = ::openat(folders.last().descriptor, name.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return refusal(PayloadRefusal::CannotRead, path, errno);
    struct stat status = {};
    PayloadRefusal refused;
    if (::fstat(descriptor, &status) != 0)
        refused = refusal(PayloadRefusal::CannotRead, path, errno);
    else if (!S_ISREG(status.st_mode))
        refused = refusal(PayloadRefusal::NotRegularFile, path);
    else
        refused = check(descriptor, path);
    if (refused.kind != PayloadRefusal::None) {
        ::close(descriptor);
        return refused;
    }
    file = { QFile::decodeName(path), descriptor };
    return PayloadRefusal();
}

PayloadRefusal PathWalk::walk(const QByteArray &path, OpenFile *file)
{
    if (!path.startsWith('/'))
        return refusal(PayloadRefusal::CannotRead, path, ENOENT);
    PayloadRefusal refused = enterRoot();
    if (refused.kind != PayloadRefusal::None)
        return refused;
    QList<QByteArray> names = pathNames(path);
    int links = 0;
    while (!names.isEmpty()) {
        const QByteArray name = names.takeFirst();
        // The folder above the one reached, which was checked on the way.
        if (name == "..") {
            closeFolders(qMax(1, int(folders.size()) - 1));
            continue;
        }
        const int above = folders.last().descriptor;
        const QByteArray abovePath = folders.last().path;
        const QByteArray entryPath = (abovePath == "/" ? QByteArray() : abovePath) + '/' + name;
        const bool last = names.isEmpty();

        struct stat seen = {};
        if (::fstatat(above, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            // As start-up: a payload file not there is left out.
            if (file && errno == ENOENT)
                return PayloadRefusal();
            return refusal(PayloadRefusal::CannotRead, entryPath, errno);
        }
        if (S_ISLNK(seen.st_mode)) {
            // Its folder passed, so only root or the user may have put it
            // there, or replace it (in a sticky folder, its owner).
            if (!othersCannotChange({ entryPath, seen.st_mode, seen.st_uid, seen.st_gid, QByteArray(), {} }, user))
                return refusal(PayloadRefusal::OthersCanChange, entryPath);
            if (++links > maxLinks)
                return refusal(PayloadRefusal::CannotRead, entryPath, ELOOP);
            QByteArray target(int(std::clamp<qint64>(seen.st_size, 255, 1 << 16)) + 1, Qt::Uninitialized);
            const ssize_t size = ::readlinkat(above, name.constData(), target.data(), size_t(target.size()));
            if (size < 0)
                return refusal(PayloadRefusal::CannotRead, entryPath, errno);
            // Changed since it was seen: by root or the user, who may.
            if (size >= target.size())
                return refusal(PayloadRefusal::CannotRead, entryPath, EAGAIN);
            target.truncate(int(size));
            if (target.isEmpty())
                return refusal(PayloadRefusal::CannotRead, entryPath, ENOENT);
            if (target.startsWith('/')) {
                refused = enterRoot();
                if (refused.kind != PayloadRefusal::None)
                    return refused;
            }
            names = pathNames(target) + names;
            continue;
        }
        if (file && last) {
            if (!S_ISREG(seen.st_mode))
                return refusal(PayloadRefusal::NotRegularFile, entryPath);
            return openFile(name, entryPath, *file);
        }
        if (!S_ISDIR(seen.st_mode))
            return refusal(PayloadRefusal::CannotRead, entryPath, ENOTDIR);
        refused = enterFolder(name, entryPath);
        if (refused.kind != PayloadRefusal::None)
            return refused;
    }
    // A path that ends in a folder, where a file was asked for.
    if (file)
        return refusal(PayloadRefusal::NotRegularFile, folders.last().path);
    return PayloadRefusal();
}

} // namespace

// A relative path is the working folder's, as start-up read it.
static QByteArray absolutePath(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).isAbsolute() ? path : QFileInfo(path).absoluteFilePath());
}

OpenedPayload openPayload(const QStringList &paths, const QString &installerFolder)
{
    const uid_t user = ::geteuid();
    if (!installerFolder.isEmpty()) {
        PathWalk walk(user);
        const PayloadRefusal refused = walk.toFolder(absolutePath(installerFolder));
        if (refused.kind != PayloadRefusal::None)
            return { refused, {} };
    }
    OpenedPayload payload;
    for (const QString &path : paths) {
        OpenFile file;
        // Left out, as a file that is not there.
        if (path.isEmpty()) {
            payload.files << file;
            continue;
        }
        PathWalk walk(user);
        const PayloadRefusal refused = walk.toFile(absolutePath(path), file);
        if (refused.kind != PayloadRefusal::None) {
            for (const OpenFile &done : qAsConst(payload.files))
                if (done.descriptor >= 0)
                    ::close(done.descriptor);
            return { refused, {} };
        }
        payload.files << file;
    }
    return payload;
}
