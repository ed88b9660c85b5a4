/*
 * Changes several files of a repository folder as one step. write(), copy() and remove() only
 * stage: new contents go to hidden temporary files beside their targets, and removals are just
 * noted. commit() then gives each existing target a second name, renames or unlinks in the order
 * staged, and goes back to the old files if a step fails. The first failure is kept and turns
 * later calls into refusals, so a caller may stage everything and look only at commit(). Without a
 * successful commit, the temporary files and new folders are removed again.
 */
#include "repositorychange.h"

#include "net/sha256stream.h"
#include "repositorypaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// lstat() looks at a link itself, so a dangling link exists here. Any failure of lstat() counts as
// absent.
bool exists(const QString &path)
{
    struct stat status = {};
    return ::lstat(encoded(path).constData(), &status) == 0;
}

[[nodiscard]] bool writeAll(int descriptor, const char *bytes, qint64 size)
{
    qint64 written = 0;
    // write() may take fewer bytes than asked: if 4 of 10 go out, the next round sends 6 from
    // offset 4. A result of 0 counts as failure, so the loop cannot spin.
    while (written < size) {
        const ssize_t length = ::write(descriptor, bytes + written, size_t(size - written));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        written += length;
    }
    return true;
}

// A hard link to the file under a new hidden name beside it; empty when none could be made.
QString keepAside(const QString &path)
{
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString backup
            = QStringLiteral("%1/.%2.old-%3-%4").arg(info.absolutePath(), info.fileName()).arg(::getpid()).arg(attempt);
        // link() never replaces an existing name, so a taken one gives EEXIST and the next number
        // is tried, as in ".meta.json.old-4711-0", then "-1". Other errors end the search, with
        // errno left for the caller's message.
        if (::link(encoded(path).constData(), encoded(backup).constData()) == 0)
            return backup;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

} // namespace

RepositoryChange::RepositoryChange(const QString &repositoryFolder)
    : repository(repositoryFolder)
{
}

RepositoryChange::~RepositoryChange()
{
    // After a failed commit() the lists are already empty, and this does nothing.
    if (!committed)
        dropStaged();
}

bool RepositoryChange::fail(const QString &text)
{
    // Only the first cause is kept. The constant false lets callers write `return fail(...)`.
    if (failure.isEmpty())
        failure = text;
    return false;
}

// Checks the path and makes the folders above it that are missing.
bool RepositoryChange::prepare(const QString &relativePath)
{
    if (!failure.isEmpty())
        return false;
    if (const QString problem = repositoryPathProblem(repository, relativePath, EntryKind::FileOrNothing);
        !problem.isEmpty())
        return fail(problem);
    // A new repository folder is made with the folders above it.
    QStringList missing;
    // Climbs to the nearest existing folder, prepending so that outer folders are made first: with
    // only /a there, /a/b/c gives /a/b, then /a/b/c.
    for (QString above = QFileInfo(repository).absoluteFilePath(); !exists(above); above = QFileInfo(above).path())
        missing.prepend(above);
    QStringList folders = relativePath.split(QLatin1Char('/'));
    folders.removeLast();
    QString folder = repository;
    for (const QString &part : folders)
        missing.append(folder += QLatin1Char('/') + part);
    for (const QString &each : std::as_const(missing)) {
        if (exists(each))
            continue;
        if (::mkdir(encoded(each).constData(), 0777) != 0)
            return fail(QStringLiteral("cannot create %1: %2").arg(each, systemError(errno)));
        // Only folders made here are listed, so undoing does not try to remove those that were
        // there before.
        madeFolders.append(each);
    }
    return true;
}

bool RepositoryChange::stageFrom(const QString &relativePath, int sourceDescriptor, const QByteArray *bytes,
                                 Sha256Stream *digest)
{
    if (!prepare(relativePath))
        return false;
    const QString target = repository + QLatin1Char('/') + relativePath;
    const QFileInfo info(target);
    // The temporary file lies in the target's folder, because rename() replaces a file in one step
    // only within a file system. mkstemp() writes the final name into this buffer.
    QByteArray temporary
        = encoded(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return fail(QStringLiteral("cannot write beside %1: %2").arg(target, systemError(errno)));
    // Listed before the first byte is written, so a failed write is cleaned up too.
    staged.push_back({ target, QString::fromLocal8Bit(temporary), QString(), false });

    bool written = true;
    if (bytes) {
        written = writeAll(descriptor, bytes->constData(), bytes->size());
    } else {
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        ssize_t length = 0;
        while ((length = ::read(sourceDescriptor, chunk.data(), size_t(chunk.size()))) != 0) {
            if (length < 0 && errno == EINTR)
                continue;
            if (length < 0 || !writeAll(descriptor, chunk.constData(), length)) {
                written = false;
                break;
            }
            // The digest takes the very bytes written, so it fits the copy even if the source
            // changes meanwhile.
            if (digest)
                digest->addData(chunk.constData(), length);
        }
    }
    // The mask can be read only by setting it. mkstemp() makes files private to their owner; with
    // a mask of 022 the file gets 0644 instead.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // fsync() comes before the later rename, so that the new name does not appear ahead of its
    // data on disk.
    written = written && ::fchmod(descriptor, 0666 & ~mask) == 0 && ::fsync(descriptor) == 0;
    // Saved because close() may change errno. close() is called whether or not the write
    // succeeded.
    const int error = errno;
    if (::close(descriptor) != 0 || !written)
        return fail(QStringLiteral("cannot write %1: %2").arg(target, systemError(written ? errno : error)));
    return true;
}

bool RepositoryChange::write(const QString &relativePath, const QByteArray &bytes)
{
    return stageFrom(relativePath, -1, &bytes, nullptr);
}

bool RepositoryChange::copy(const QString &relativePath, const QString &sourcePath, Sha256Stream &digest)
{
    if (!failure.isEmpty())
        return false;
    const int source = ::open(encoded(sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(sourcePath, systemError(errno)));
    const bool staged = stageFrom(relativePath, source, nullptr, &digest);
    ::close(source);
    return staged;
}

bool RepositoryChange::remove(const QString &relativePath)
{
    if (!failure.isEmpty())
        return false;
    if (const QString problem = repositoryPathProblem(repository, relativePath, EntryKind::FileOrNothing);
        !problem.isEmpty())
        return fail(problem);
    const QString target = repository + QLatin1Char('/') + relativePath;
    // An empty temporary name marks a removal. A file that is not there needs no step and counts
    // as success.
    if (exists(target))
        staged.push_back({ target, QString(), QString(), false });
    return true;
}

bool RepositoryChange::commit()
{
    if (!failure.isEmpty()) {
        dropStaged();
        return false;
    }
    // Every old file stays reachable under a second name until all are in place.
    for (Staged &each : staged) {
        // A target that is new gets no backup, which tells rollBack to delete it.
        if (!exists(each.target))
            continue;
        each.backup = keepAside(each.target);
        if (each.backup.isEmpty()) {
            (void)fail(
                QStringLiteral("cannot keep %1 aside while changing it: %2").arg(each.target, systemError(errno)));
            rollBack();
            return false;
        }
    }
    for (Staged &each : staged) {
        const bool moved = each.temporary.isEmpty()
            ? ::unlink(encoded(each.target).constData()) == 0
            : ::rename(encoded(each.temporary).constData(), encoded(each.target).constData()) == 0;
        if (!moved) {
            (void)fail(QStringLiteral("cannot put %1 in place: %2").arg(each.target, systemError(errno)));
            rollBack();
            return false;
        }
        // Tells rollBack which targets have changed already.
        each.done = true;
    }
    // From here the change stands: failures in the clean-up below are ignored.
    committed = true;
    for (const Staged &each : staged) {
        if (!each.backup.isEmpty())
            ::unlink(encoded(each.backup).constData());
        // The folders a removal emptied go too, up to the repository.
        if (each.temporary.isEmpty()) {
            // rmdir() refuses a folder that still holds something, which ends the climb, and the
            // length test spares the repository itself. After the last file of builds/app goes,
            // builds/app is tried, then builds.
            QString folder = QFileInfo(each.target).path();
            while (folder.size() > repository.size() && folder.startsWith(repository + QLatin1Char('/'))
                   && ::rmdir(encoded(folder).constData()) == 0)
                folder = QFileInfo(folder).path();
        }
    }
    return true;
}

void RepositoryChange::rollBack()
{
    for (Staged &each : staged) {
        // Renaming the backup over the target brings back a replaced or removed file. An unchanged
        // target needs unlink() instead, since rename() does nothing when both names are the same
        // file.
        if (each.done) {
            if (!each.backup.isEmpty())
                ::rename(encoded(each.backup).constData(), encoded(each.target).constData());
            else
                ::unlink(encoded(each.target).constData());
            each.done = false;
            each.backup.clear();
        } else if (!each.backup.isEmpty()) {
            ::unlink(encoded(each.backup).constData());
            each.backup.clear();
        }
    }
    dropStaged();
}

void RepositoryChange::dropStaged()
{
    for (const Staged &each : staged) {
        if (!each.temporary.isEmpty() && !each.done)
            ::unlink(encoded(each.temporary).constData());
        if (!each.backup.isEmpty())
            ::unlink(encoded(each.backup).constData());
    }
    staged.clear();
    // Newest first, so inner folders go before those around them; a folder that holds other files
    // stays.
    for (auto folder = madeFolders.crbegin(); folder != madeFolders.crend(); ++folder)
        ::rmdir(encoded(*folder).constData());
    madeFolders.clear();
}
