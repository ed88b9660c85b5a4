#include "runfolder.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

RunFolder::RunFolder(const QString &folder)
    : folder(folder)
{
}

RunFolder::~RunFolder()
{
    if (!kept)
        QDir(folder).removeRecursively();
}

QStringList RunFolder::defaultCandidates()
{
    return { QDir::tempPath(), QStringLiteral("/var/tmp") };
}

// Whoever can write to a folder that is not sticky can rename what is in it
// away and put their own in its place, and so can the folder's owner.
static bool othersCannotChange(const QByteArray &canonicalPath)
{
    const uid_t user = ::geteuid();
    QByteArray folder = canonicalPath;
    for (;;) {
        struct stat status = {};
        if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        if (status.st_uid != 0 && status.st_uid != user)
            return false;
        if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
            return false;
        if (folder == "/")
            return true;
        const int slash = folder.lastIndexOf('/');
        folder = slash <= 0 ? QByteArray("/") : folder.left(slash);
    }
}

RunFolder::Made RunFolder::create(const QStringList &candidates)
{
    // A folder that others can change, or one that is not there (TMPDIR may
    // name a folder that was removed, or a dangling link), sends the run to
    // the next candidate; one that cannot be written to is a failure to report.
    bool othersCanWrite = false;
    for (const QString &candidate : candidates) {
        char resolved[PATH_MAX];
        struct stat status = {};
        if (!::realpath(QFile::encodeName(candidate).constData(), resolved) || ::stat(resolved, &status) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        if (!othersCannotChange(resolved)) {
            othersCanWrite = true;
            continue;
        }
        QByteArray name = resolved + QByteArray("/tessaline-run.XXXXXX");
        if (!::mkdtemp(name.data()))
            break;
        return { std::unique_ptr<RunFolder>(new RunFolder(QFile::decodeName(name))), None };
    }
    return { nullptr, othersCanWrite ? OthersCanWrite : CannotCreate };
}

QString RunFolder::fileTemplate(const QString &name) const
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".XXXXXX");
}
