/*
 * Builds the paths of one run's folder as plain strings; nothing here touches the disk. The
 * constructor draws the name and takes the process's ids once, and the path methods derive their
 * results from those fields on each call. The log's reader and the privileged script therefore
 * agree only while they work from the same object, unchanged.
 */
#include "rootfolder.h"

#include <QRandomGenerator>

#include <unistd.h>

QString RootFolder::defaultParent()
{
#ifdef Q_OS_MACOS
    // Not /var: it is a link, and every folder on the way must be root's own.
    return QStringLiteral("/private/var/db/tessaline-installer");
#else
    return QStringLiteral("/var/lib/tessaline-installer");
#endif
}

QString RootFolder::newName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral("tessaline-run.");
    // sizeof counts the closing null, so the bound is 62 and the index runs from 0 to 61.
    for (int i = 0; i < 16; ++i)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return name;
}

RootFolder::RootFolder()
    : parent(defaultParent())
    , name(newName())
    , logReader(::getuid())
    , installer(::getpid())
{
}

QString RootFolder::path() const
{
    return parent + QLatin1Char('/') + name;
}

QString RootFolder::rawLogPath() const
{
    return path() + QStringLiteral("/.tessaline_installer.%1").arg(qint64(installer));
}

QString RootFolder::copiesPath() const
{
    return path() + QStringLiteral("/copies");
}

QString RootFolder::checkedPath() const
{
    return path() + QStringLiteral("/checked");
}

QString RootFolder::copyPath(RunInput input) const
{
    switch (input) {
    case RunInput::Archive:
        return path() + QStringLiteral("/archive");
    case RunInput::InstallScript:
        return copiesPath() + QStringLiteral("/install.sh");
    case RunInput::MetaData:
        return copiesPath() + QStringLiteral("/meta.json");
    case RunInput::UninstallScript:
        return copiesPath() + QStringLiteral("/uninstall.sh");
    case RunInput::UpgradeScript:
        return copiesPath() + QStringLiteral("/upgrade.sh");
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn of
    // an unhandled input.
    return QString();
}
