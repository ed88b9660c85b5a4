/*
 * Collects in one struct what the installer must know before its window opens. The offline part
 * hangs on offline.json: when it can be read, the scripts and the archive beside it are looked up
 * and used to complete the record; otherwise those fields stay empty and only the manifest's path
 * is set. The agreements and the test for the installer record come in either case.
 */
#include "startupstate.h"

#include "data/installerrecord.h"
#include "data/manifest.h"
#include "resources/resources.h"

#include <QFile>
#include <QFileInfo>

static QString existingPath(const QString &resourcesFolder, const QString &name)
{
    const QString path = QStringLiteral("%1/").arg(resourcesFolder) + name;
    // Empty when nothing exists there, so a script or archive path in the state names something
    // that was found.
    return QFileInfo::exists(path) ? path : QString();
}

// The resource's text up to its first NUL byte; empty when it cannot be opened.
static QString builtInText(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    // qstrnlen() stops at the given size when there is no NUL byte, so such a text is taken whole.
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

StartupState readStartupState(const QString &resourcesFolder, const QString &installerRecordPath)
{
    StartupState state;
    state.offlineManifestPath = QStringLiteral("%1/offline.json").arg(resourcesFolder);

    if (const auto record = readOfflineManifest(state.offlineManifestPath)) {
        state.offlineManifest = *record;
        state.offlinePayloadAvailable = true;

        // The payload files are looked for only beside a readable manifest.
        state.installScriptPath = existingPath(resourcesFolder, QStringLiteral("install.sh"));
        state.upgradeScriptPath = existingPath(resourcesFolder, QStringLiteral("upgrade.sh"));
        state.uninstallScriptPath = existingPath(resourcesFolder, QStringLiteral("uninstall.sh"));
        state.payloadArchivePath = existingPath(resourcesFolder, QStringLiteral("offline.tbz2"));
        if (!state.payloadArchivePath.isEmpty())
            state.payloadHash = QStringLiteral("0");

        completeOfflineRecord(
            state.offlineManifest,
            { state.installScriptPath, state.upgradeScriptPath, state.uninstallScriptPath, state.payloadArchivePath });
    }

    // Comes before the first ":/" path, which names a Qt resource compiled into the program, is
    // opened.
    initInstallerResources();
    state.builtInEulaText = builtInText(QStringLiteral(":/eula.html"));
    state.builtInNdaText = builtInText(QStringLiteral(":/nda.html"));

    state.installerRecordFound = installerRecordExists(installerRecordPath);
    return state;
}
