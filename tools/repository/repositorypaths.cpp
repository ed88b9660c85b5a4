/*
 * Checks paths, and reads and replaces whole files, through POSIX calls that look at a name itself
 * instead of following a link there. Each of the functions offered to callers returns the cause of
 * a failure as text and an empty string on success, so a caller tests isEmpty() and can pass the
 * text on. Nothing is kept between calls: a path check tells what was there at that moment, while
 * reading tests the file again once it is open.
 */
#include "repositorypaths.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The array returned must outlive the system call that reads its constData(); used within one
// expression, as below, it does.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

const QString linkAdvice = QStringLiteral("the maker's tools follow no link; put the file or folder itself there");

} // namespace

QString repositoryPathProblem(const QString &repositoryFolder, const QString &relativePath, EntryKind kind)
{
    // Splitting keeps empty parts, so "a//b", "a/" and "/a" each yield one and are refused along
    // with "." and "..".
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    const bool inside = !relativePath.isEmpty() && !relativePath.startsWith(QLatin1Char('/'))
        && std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
               return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
           });
    if (!inside)
        return QStringLiteral("%1 is not a path inside the repository").arg(relativePath);

    struct stat status = {};
    if (::lstat(encoded(repositoryFolder).constData(), &status) != 0) {
        // With no repository folder yet there is nothing below it that could be a link, so a file
        // still to be made there is acceptable.
        if (errno == ENOENT && kind == EntryKind::FileOrNothing)
            return QString();
        return QStringLiteral("cannot use the repository folder %1: %2").arg(repositoryFolder, systemError(errno));
    }
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("the repository folder %1 is a link: give the folder it leads to instead")
            .arg(repositoryFolder);
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("the repository folder %1 is not a folder").arg(repositoryFolder);

    QString path = repositoryFolder;
    // Goes down one name at a time, because lstat() spares only the last name of a path from being
    // followed. For "a/b/c.txt" it looks at a, then a/b, which must be folders, then a/b/c.txt,
    // which must fit the kind.
    for (int i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        const bool last = i == parts.size() - 1;
        if (::lstat(encoded(path).constData(), &status) != 0) {
            if (errno == ENOENT && kind == EntryKind::FileOrNothing)
                return QString();
            if (errno == ENOENT)
                return QStringLiteral("%1 does not exist").arg(path);
            return QStringLiteral("cannot use %1: %2").arg(path, systemError(errno));
        }
        if (S_ISLNK(status.st_mode))
            return QStringLiteral("%1 is a link: %2").arg(path, linkAdvice);
        if (!last && !S_ISDIR(status.st_mode))
            return QStringLiteral("%1 is not a folder").arg(path);
        if (last && kind == EntryKind::Folder && !S_ISDIR(status.st_mode))
            return QStringLiteral("%1 is not a folder").arg(path);
        if (last && kind != EntryKind::Folder && !S_ISREG(status.st_mode))
            return QStringLiteral("%1 is not a regular file").arg(path);
    }
    return QString();
}

QString filePathProblem(const QString &path, bool mayBeMissing)
{
    struct stat status = {};
    if (::lstat(encoded(path).constData(), &status) != 0) {
        if (errno == ENOENT && mayBeMissing)
            return QString();
        return QStringLiteral("cannot use %1: %2").arg(path, systemError(errno));
    }
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a link: %2").arg(path, linkAdvice);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);
    return QString();
}

QString readFileWithoutLinks(const QString &path, QByteArray &bytes)
{
    // O_NOFOLLOW makes a link at the last name fail with ELOOP. O_NONBLOCK keeps the open from
    // hanging on a named pipe that has no writer.
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ELOOP)
            return QStringLiteral("%1 is a link: %2").arg(path, linkAdvice);
        return QStringLiteral("cannot read %1: %2").arg(path, systemError(errno));
    }
    struct stat status = {};
    QString problem;
    // Asked of the descriptor, not the name, so the answer holds for the very file that is read
    // below.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = QStringLiteral("%1 is not a regular file").arg(path);
    } else {
        QFile file;
        // QFile leaves the descriptor open here, so the close() below is the only one on both
        // branches.
        if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            problem = QStringLiteral("cannot read %1").arg(path);
        else
            bytes = file.readAll();
        // readAll() returns what it got even when reading breaks off; only error() tells that the
        // bytes are incomplete.
        if (problem.isEmpty() && file.error() != QFileDevice::NoError)
            problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    }
    ::close(descriptor);
    return problem;
}

QString replaceFileWhole(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    // It lies in the target's folder, so the rename stays within one file system. mkstemp()
    // overwrites the six X in this buffer, and the result is the name later renamed or unlinked.
    QByteArray temporary
        = encoded(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return QStringLiteral("cannot write beside %1: %2").arg(path, systemError(errno));
    // The mask can only be read by setting it, so it is put back at once. mkstemp() makes the file
    // private to its owner; with a mask of 022 the fchmod() below gives it 0644, like an ordinary
    // new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t length = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (length <= 0)
            break;
        written += length;
    }
    const bool whole = written == bytes.size() && ::fchmod(descriptor, 0666 & ~mask) == 0 && ::fsync(descriptor) == 0;
    // Saved before close(), which may change errno.
    const int error = errno;
    // close() comes first so that it runs in every case; the rename is reached only when all bytes
    // are written and synced.
    if (::close(descriptor) != 0 || !whole || ::rename(temporary.constData(), encoded(path).constData()) != 0) {
        const int cause = whole ? errno : error;
        ::unlink(temporary.constData());
        return QStringLiteral("cannot write %1: %2").arg(path, systemError(cause));
    }
    return QString();
}
