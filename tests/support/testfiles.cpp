#include "testfiles.h"

#include "programrun.h"

#include <QFile>

#include <sys/stat.h>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

mode_t fileMode(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

QString shellQuoted(const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString addAclEntry(const QString &path, const QString &entry)
{
    const ProgramRun run = runProgram(QStringLiteral("setfacl"), { QStringLiteral("-m"), entry, path });
    return run.exitCode == 0 ? QString() : QString::fromLocal8Bit(run.errors).trimmed();
}
