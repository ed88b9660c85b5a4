#include "runfolder.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/statvfs.h>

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

static bool allowsExecution(const QByteArray &path)
{
    struct statvfs fileSystem = {};
    return ::statvfs(path.constData(), &fileSystem) == 0 && !(fileSystem.f_flag & ST_NOEXEC);
}

std::unique_ptr<RunFolder> RunFolder::create(const QStringList &candidates, Failure &failure)
{
    // Only a folder that does not allow running programs sends the run to the
    // next candidate; one that cannot be written to is a failure to report.
    bool noExecution = false;
    for (const QString &candidate : candidates) {
        QByteArray name = QFile::encodeName(candidate + QStringLiteral("/tessaline-run.XXXXXX"));
        if (!::mkdtemp(name.data()))
            break;
        std::unique_ptr<RunFolder> folder(new RunFolder(QFile::decodeName(name)));
        if (allowsExecution(name)) {
            failure = None;
            return folder;
        }
        noExecution = true;
    }
    failure = noExecution ? NoExecution : CannotCreate;
    return nullptr;
}

QString RunFolder::fileTemplate(const QString &name) const
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".XXXXXX");
}
