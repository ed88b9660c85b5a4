/*
 * Small file helpers for the tests: reading, writing, modes, shell quoting and a comparable
 * picture of a folder. Modes and snapshots use lstat, so a link is described itself and not what
 * it points to.
 */
#include "testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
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
    // QFile buffers writes, so a full disk may show only at the flush.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

mode_t fileMode(const QString &path)
{
    struct stat status = {};
    // The mask keeps setuid, setgid and sticky bits, and no masked value can equal mode_t(-1).
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

QString shellQuoted(const QString &path)
{
    QString text = path;
    // For example, it's becomes 'it'\''s': close the quotes, add an escaped quote, open them
    // again.
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QMap<QString, QString> treeSnapshot(const QString &folder)
{
    QMap<QString, QString> entries;
    // Hidden brings in dot files, System broken links, sockets and the like, which would otherwise
    // change unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        // A file of mode 0644 starts with "100000 0644", a folder of mode 0755 with "40000 0755".
        QString entry = QStringLiteral("%1 %2")
                            .arg(status.st_mode & S_IFMT, 0, 8)
                            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        if (S_ISLNK(status.st_mode))
            entry += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        else if (S_ISREG(status.st_mode))
            entry += QLatin1Char(' ')
                + QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
        entries.insert(QDir(folder).relativeFilePath(path), entry);
    }
    return entries;
}
