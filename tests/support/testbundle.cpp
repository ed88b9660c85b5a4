/*
 * Prepares what an installer under test starts from, either a Resources folder on disk or a build
 * served by a test repository. For the first, write fills the folder and startup reads the state
 * from it; for the second, publish packs the same payload, serves it and describes it in a
 * manifest record. The rest gives a start-up state without a bundle, the texts expected on the
 * last pages and the log a run leaves.
 */
#include "testbundle.h"

#include "data/componentdigest.h"
#include "data/manifestexpiry.h"
#include "onlineroad.h"
#include "testfiles.h"
#include "testrepository.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

const QStringList TestBundle::allScripts
    = { QStringLiteral("install.sh"), QStringLiteral("upgrade.sh"), QStringLiteral("uninstall.sh") };

QString TestBundle::resources(const QString &name) const
{
    const QString resources = path(QStringLiteral("Tessaline Installer.app/Contents/Resources"));
    return name.isEmpty() ? resources : resources + QLatin1Char('/') + name;
}

QString TestBundle::write(const QStringList &scripts, TestPayload::Ending ending) const
{
    // Without a valid folder the paths built from it lead nowhere useful. As with the payload's
    // own writers, an empty result means success.
    if (!folder.isValid())
        return QStringLiteral("no temporary folder");
    return payload.writeResources(resources(), scripts, ending);
}

StartupState TestBundle::startup(bool existingInstallation) const
{
    const QString record = path(QStringLiteral("installer-record.json"));
    // Nothing here removes the record again, so a later call with false on the same bundle still
    // finds it.
    if (existingInstallation)
        writeFile(record, "{}");
    return readStartupState(resources(), record);
}

static QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject TestBundle::publish(TestRepository &repository, const TestSigningKey *key, TestPayload::Ending ending) const
{
    const QString archivePath = path(QStringLiteral("served.tbz2"));
    if (!payload.writeArchive(archivePath).isEmpty())
        return QJsonObject();
    // Read once and used for both serving and hashing, so the digest matches the bytes served.
    const QByteArray archive = readFile(archivePath);
    const QJsonObject keys { { QStringLiteral("binary"), QStringLiteral("4.0.4/tessaline.tbz2") },
                             { QStringLiteral("install"), QStringLiteral("4.0.4/install.sh") },
                             { QStringLiteral("uninstall"), QStringLiteral("4.0.4/uninstall.sh") },
                             { QStringLiteral("upgrade"), QStringLiteral("4.0.4/upgrade.sh") } };
    // Maps each record key to its path in the repository and its bytes: "install" leads to
    // "4.0.4/install.sh" and the text of install.sh, while "binary" gets the archive just read.
    QHash<QString, QPair<QString, QByteArray>> components;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString name = QFileInfo(it.value().toString()).fileName();
        components.insert(it.key(),
                          { it.value().toString(),
                            it.key() == QLatin1String("binary") ? archive : payload.scriptText(name, ending) });
    }
    repository.publish(components);
    QJsonObject withHash = keys;
    withHash.insert(QStringLiteral("hash"), sha256Hex(archive));
    withHash.insert(QStringLiteral("details"), QStringLiteral("Served with \"quotes\" and $signs"));
    QJsonObject record = testRecord(QStringLiteral("Tessaline SE 4.0.4"), withHash);
    // Without a key the manifest goes out unsigned, and its record has no per-component digests,
    // sizes or expiry set here.
    if (!key) {
        repository.setManifest(QJsonArray { record });
        return record;
    }
    for (auto it = components.cbegin(); it != components.cend(); ++it) {
        // Taken from the very bytes that were published above.
        setRecordSha256(record, it.key(), sha256Hex(it.value().second).toLatin1());
        setRecordSize(record, it.key(), it.value().second.size());
    }
    // Counted from now, so the served build does not expire as the tests grow older.
    setRecordExpiry(record, QDateTime::currentDateTimeUtc().addDays(28));
    // The signature covers the serialized bytes, so the record has to be complete by now; a field
    // set later would be returned but not served.
    repository.setSignedManifest(QJsonDocument(QJsonArray { record }).toJson(), *key);
    repository.setSignedFile(QStringLiteral("4.0.4/eula.html"), "<p>Served EULA</p>", *key);
    repository.setSignedFile(QStringLiteral("4.0.4/nda.html"), "<p>Served NDA</p>", *key);
    return record;
}

StartupState onlineStartup(bool existingInstallation)
{
    StartupState startup = onlineOnlyStartup();
    startup.installerRecordFound = existingInstallation;
    return startup;
}

namespace RunTexts {
// A const at namespace scope is private to its source file by default; the extern declarations in
// the included header are what let other files link to these.
const QString complete = QStringLiteral(
    "Installation is complete.  Please run the \"Tessaline SE\" application found in your Applications "
    "Folder. After you have configured your system please restart.");
const QString aborted = QStringLiteral("An internal error occurred during installation, please contact "
                                       "technical support or try again after a system reboot.");
const QString installed = QStringLiteral("install.sh: unpacking the archive\ninstall.sh: unpacked");
} // namespace RunTexts

QString runLogCopy()
{
    // The path is the same for each run on the machine. A missing log reads as an empty string,
    // just like an empty one.
    return QString::fromUtf8(readFile(QStringLiteral("/tmp/installer.log"))).trimmed();
}
