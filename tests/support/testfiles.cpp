#include "testfiles.h"

#include "programrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

QStringList treeState(const QString &folder)
{
    QStringList lines;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo entry(path);
        QString line = QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::number(fileMode(path), 8)
            + QLatin1Char(' ');
        if (entry.isSymLink()) {
            line += QStringLiteral("link ") + entry.symLinkTarget();
        } else if (entry.isDir()) {
            line += QStringLiteral("folder");
        } else {
            QFile file(path);
            QCryptographicHash digest(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly) && digest.addData(&file))
                line += QString::fromLatin1(digest.result().toHex());
            else
                line += QStringLiteral("unreadable");
        }
        lines.append(line);
    }
    lines.sort();
    return lines;
}

QString addAclEntry(const QString &path, const QString &entry)
{
    const ProgramRun run = runProgram(QStringLiteral("setfacl"), { QStringLiteral("-m"), entry, path });
    return run.exitCode == 0 ? QString() : QString::fromLocal8Bit(run.errors).trimmed();
}
