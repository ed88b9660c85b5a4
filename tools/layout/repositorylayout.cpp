#include "repositorylayout.h"

#include "data/component.h"
#include "data/packagerecord.h"
#include "layoutrules.h"
#include "net/sha256stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace {

const QString manifestName = QStringLiteral("meta.json");
const QString buildsFolder = QStringLiteral("builds");

// Why a file the maker names cannot be copied into the repository; empty when it can.
QString sourceProblem(const QString &path, const QString &what)
{
    if (path.isEmpty())
        return QStringLiteral("no %1 given").arg(what);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the %1 %2 does not exist").arg(what, path);
    if (!info.isFile())
        return QStringLiteral("the %1 %2 is not a file").arg(what, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the %1 %2").arg(what, path);
    if (file.size() == 0)
        return QStringLiteral("the %1 %2 is empty").arg(what, path);
    return QString();
}

QString versionProblem(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("no version given");
    if (!isSafePathSegment(version))
        return QStringLiteral("the version \"%1\" cannot be a folder of the repository: it may hold only letters, "
                              "digits, '.', '_', '+' and '-', and must begin with a letter or a digit")
            .arg(version);
    return QString();
}

[[nodiscard]] bool copyInto(QSaveFile &target, const QString &sourcePath, Sha256Stream &digest)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 length = 0;
    while ((length = source.read(chunk.data(), chunk.size())) > 0) {
        digest.addData(chunk.constData(), length);
        if (target.write(chunk.constData(), length) != length)
            return false;
    }
    return length == 0;
}

struct Manifest
{
    QList<QJsonObject> records;
    QString error;
};

// meta.json of the folder; no records when there is none yet.
Manifest readManifest(const QDir &repository)
{
    QFile file(repository.filePath(manifestName));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return { {}, QStringLiteral("cannot read %1").arg(file.fileName()) };
    const ManifestRecords read = readManifestRecords(file.readAll());
    if (!read.error.isEmpty())
        return { {}, QStringLiteral("cannot use %1: %2").arg(file.fileName(), read.error) };
    return { read.records, QString() };
}

[[nodiscard]] QString writeManifest(const QDir &repository, const QList<QJsonObject> &records)
{
    QSaveFile file(repository.filePath(manifestName));
    const QByteArray text = manifestText(records);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("cannot write %1").arg(file.fileName());
    return QString();
}

// The repository-relative paths a record names, when they stay inside the repository.
QStringList recordFiles(const QJsonObject &record)
{
    QStringList files;
    for (const char *key : componentFileKeys) {
        const QString path = recordText(record, QLatin1String(key));
        const QStringList parts = path.split(QLatin1Char('/'));
        const bool inside = !path.isEmpty() && !QDir::isAbsolutePath(path)
            && std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
                   return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
               });
        if (inside)
            files.append(path);
    }
    return files;
}

// Removes the folders from `relativeFolder` up as long as they are empty.
void removeEmptyFolders(const QDir &repository, QString relativeFolder)
{
    while (!relativeFolder.isEmpty() && relativeFolder != QLatin1String(".") && repository.rmdir(relativeFolder))
        relativeFolder = QFileInfo(relativeFolder).path();
}

// Removes the files of records gone from the manifest that no kept record names.
void removeFilesOf(const QDir &repository, const QList<QJsonObject> &gone, const QList<QJsonObject> &kept)
{
    QStringList stillNamed;
    for (const QJsonObject &record : kept)
        stillNamed += recordFiles(record);
    for (const QJsonObject &record : gone) {
        for (const QString &path : recordFiles(record)) {
            if (stillNamed.contains(path) || !QFileInfo(repository.filePath(path)).isFile())
                continue;
            QFile::remove(repository.filePath(path));
            removeEmptyFolders(repository, QFileInfo(path).path());
        }
    }
}

struct BuildFile
{
    QString key; // the record's file key
    QString source;
    QString fileName; // in the build's folder
};

std::vector<BuildFile> buildFiles(const BuildSource &build)
{
    std::vector<BuildFile> files { { QStringLiteral("binary"), build.archive, QFileInfo(build.archive).fileName() },
                                   { QStringLiteral("install"), build.install, QStringLiteral("install.sh") } };
    if (build.upgrade)
        files.push_back({ QStringLiteral("upgrade"), *build.upgrade, QStringLiteral("upgrade.sh") });
    if (build.uninstall)
        files.push_back({ QStringLiteral("uninstall"), *build.uninstall, QStringLiteral("uninstall.sh") });
    return files;
}

// Why the build's files cannot be laid out; empty when they can.
QString buildFilesProblem(const std::vector<BuildFile> &files)
{
    const QHash<QString, QString> described { { QStringLiteral("binary"), QStringLiteral("archive") },
                                              { QStringLiteral("install"), QStringLiteral("installation script") },
                                              { QStringLiteral("upgrade"), QStringLiteral("upgrade script") },
                                              { QStringLiteral("uninstall"),
                                                QStringLiteral("uninstallation script") } };
    for (const BuildFile &file : files) {
        if (const QString problem = sourceProblem(file.source, described.value(file.key)); !problem.isEmpty())
            return problem;
    }
    const QString archiveName = files.front().fileName;
    if (!isSafePathSegment(archiveName))
        return QStringLiteral("the archive's file name \"%1\" cannot stand in a download address: it may hold only "
                              "letters, digits, '.', '_', '+' and '-', and must begin with a letter or a digit")
            .arg(archiveName);
    if (std::any_of(files.cbegin() + 1, files.cend(),
                    [&](const BuildFile &file) { return file.fileName == archiveName; }))
        return QStringLiteral("the archive's file name \"%1\" is a script's").arg(archiveName);
    return QString();
}

// Copies the files into the folder and names them in the record, with the
// archive's digest as its "hash". All copies are made before any is put in
// place, so a failed one leaves an old build there whole.
QString copyBuildFiles(const QDir &repository, const QString &folder, const std::vector<BuildFile> &files,
                       QJsonObject &record)
{
    if (!repository.mkpath(folder))
        return QStringLiteral("cannot create %1").arg(repository.filePath(folder));
    std::vector<std::unique_ptr<QSaveFile>> copies;
    for (const BuildFile &file : files) {
        const QString path = folder + QLatin1Char('/') + file.fileName;
        copies.push_back(std::make_unique<QSaveFile>(repository.filePath(path)));
        Sha256Stream digest;
        const bool copied = copyInto(*copies.back(), file.source, digest);
        const QByteArray hash = digest.takeHexDigest();
        if (!copied || hash.isEmpty()) {
            copies.clear();
            removeEmptyFolders(repository, folder);
            return QStringLiteral("cannot copy %1 to %2").arg(file.source, repository.filePath(path));
        }
        record.insert(file.key, path);
        if (file.key == QLatin1String("binary"))
            record.insert(QStringLiteral("hash"), QString::fromLatin1(hash));
    }
    for (const std::unique_ptr<QSaveFile> &copy : copies) {
        if (!copy->commit())
            return QStringLiteral("cannot write %1").arg(copy->fileName());
    }
    return QString();
}

} // namespace

QString addBuild(const QString &repositoryFolder, const BuildSource &build)
{
    if (build.name.trimmed().isEmpty())
        return QStringLiteral("no build name given");
    if (const QString problem = versionProblem(build.version); !problem.isEmpty())
        return problem;
    std::optional<int> weight;
    if (build.weight) {
        weight = weightFromText(*build.weight);
        if (!weight)
            return QStringLiteral("the weight \"%1\" is not a whole number from -2147483648 to 2147483647")
                .arg(*build.weight);
    }
    const QDir repository(repositoryFolder);
    for (const char *document : { "eula.html", "nda.html" }) {
        const QString path = build.version + QLatin1Char('/') + QLatin1String(document);
        if (!QFileInfo(repository.filePath(path)).isFile())
            return QStringLiteral("the agreements of version %1 are not in %2 (no %3): lay them out first")
                .arg(build.version, repositoryFolder, path);
    }
    const std::vector<BuildFile> files = buildFiles(build);
    if (const QString problem = buildFilesProblem(files); !problem.isEmpty())
        return problem;

    const Manifest manifest = readManifest(repository);
    if (!manifest.error.isEmpty())
        return manifest.error;
    const QString folder = buildsFolder + QLatin1Char('/') + buildFolderName(build.name);
    QList<QJsonObject> kept;
    QList<QJsonObject> replaced;
    for (const QJsonObject &record : manifest.records) {
        const bool same = recordText(record, QStringLiteral("name")) == build.name;
        (same ? replaced : kept).append(record);
        const QStringList named = recordFiles(record);
        const bool sharesFolder = std::any_of(named.cbegin(), named.cend(), [&](const QString &path) {
            return path.startsWith(folder + QLatin1Char('/'));
        });
        if (!same && sharesFolder)
            return QStringLiteral("the build \"%1\" keeps files in %2 too")
                .arg(recordText(record, QStringLiteral("name")), folder);
    }

    QJsonObject record { { QStringLiteral("name"), build.name }, { QStringLiteral("version"), build.version } };
    if (const QString problem = copyBuildFiles(repository, folder, files, record); !problem.isEmpty())
        return problem;
    if (build.details)
        record.insert(QStringLiteral("details"), *build.details);
    if (weight)
        record.insert(QStringLiteral("weight"), *weight);
    kept.append(record);
    if (const QString problem = writeManifest(repository, kept); !problem.isEmpty())
        return problem;
    removeFilesOf(repository, replaced, kept);
    return QString();
}

QString setAgreements(const QString &repositoryFolder, const QString &version, const QString &eula, const QString &nda)
{
    if (const QString problem = versionProblem(version); !problem.isEmpty())
        return problem;
    const QList<QPair<QString, QString>> documents { { eula, QStringLiteral("eula.html") },
                                                     { nda, QStringLiteral("nda.html") } };
    QList<QByteArray> texts;
    for (const auto &[source, name] : documents) {
        const QString what = name == QLatin1String("eula.html") ? QStringLiteral("EULA") : QStringLiteral("NDA");
        if (const QString problem = sourceProblem(source, what); !problem.isEmpty())
            return problem;
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the %1 %2").arg(what, source);
        texts.append(file.readAll());
        // The installer shows a document up to its first zero byte.
        if (file.error() != QFileDevice::NoError || texts.last().contains('\0'))
            return QStringLiteral("the %1 %2 holds a zero byte").arg(what, source);
    }

    const QDir repository(repositoryFolder);
    if (!repository.mkpath(version))
        return QStringLiteral("cannot create %1").arg(repository.filePath(version));
    std::vector<std::unique_ptr<QSaveFile>> copies;
    for (int i = 0; i < documents.size(); ++i) {
        copies.push_back(
            std::make_unique<QSaveFile>(repository.filePath(version + QLatin1Char('/') + documents.at(i).second)));
        if (!copies.back()->open(QIODevice::WriteOnly) || copies.back()->write(texts.at(i)) != texts.at(i).size())
            return QStringLiteral("cannot write %1").arg(copies.back()->fileName());
    }
    for (const std::unique_ptr<QSaveFile> &copy : copies) {
        if (!copy->commit())
            return QStringLiteral("cannot write %1").arg(copy->fileName());
    }
    return QString();
}

QString withdrawBuild(const QString &repositoryFolder, const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("no build name given");
    const QDir repository(repositoryFolder);
    const Manifest manifest = readManifest(repository);
    if (!manifest.error.isEmpty())
        return manifest.error;
    QList<QJsonObject> kept;
    QList<QJsonObject> withdrawn;
    for (const QJsonObject &record : manifest.records)
        (recordText(record, QStringLiteral("name")) == name ? withdrawn : kept).append(record);
    if (withdrawn.isEmpty())
        return QStringLiteral("there is no build named \"%1\" in %2").arg(name, repository.filePath(manifestName));
    if (const QString problem = writeManifest(repository, kept); !problem.isEmpty())
        return problem;
    removeFilesOf(repository, withdrawn, kept);
    return QString();
}
