/*
 * Adds, replaces and withdraws builds in a repository folder, and lays out the agreements those
 * builds depend on. Each operation runs its checks first, then queues removals, copies and writes
 * in a RepositoryChange and returns its error if the commit fails. The agreements of a version
 * have to be there before a build of that version, because addBuild refuses a build without them.
 * For builds, meta.json is both input and output: it is read into records, split by name into
 * those that stay and those that go, and written back. Files of departing records are deleted
 * unless a remaining or new record uses the same path.
 */
#include "repositorylayout.h"

#include "data/component.h"
#include "data/packagerecord.h"
#include "layoutrules.h"
#include "net/sha256stream.h"

#include "data/product.h"
#include "net/signaturefiles.h"
#include "repositorychange.h"
#include "repositorypaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace {

const QString manifestName = QStringLiteral("meta.json");
const QString buildsFolder = QStringLiteral("builds");

// How the maker names the file of that description on the command line.
QString sourceOption(const QString &what)
{
    // Keyed by the same words the callers pass as `what`; a description missing here would leave
    // the hint in the "no ... given" message empty.
    static const QHash<QString, QString> options {
        { QStringLiteral("archive"), QStringLiteral("--archive FILE") },
        { QStringLiteral("installation script"), QStringLiteral("--install FILE") },
        { QStringLiteral("upgrade script"), QStringLiteral("--upgrade FILE") },
        { QStringLiteral("uninstallation script"), QStringLiteral("--uninstall FILE") },
        { QStringLiteral("EULA"), QStringLiteral("EULA_FILE") },
        { QStringLiteral("NDA"), QStringLiteral("NDA_FILE") }
    };
    return options.value(what);
}

// Why a file the maker names cannot be copied into the repository; empty when it can.
QString sourceProblem(const QString &path, const QString &what)
{
    // Tested before QFileInfo, so that a forgotten option is answered with the option to give and
    // not with "does not exist".
    if (path.isEmpty())
        return QStringLiteral("no %1 given: give %2").arg(what, sourceOption(what));
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the %1 %2 does not exist: check the path").arg(what, path);
    if (!info.isFile())
        return QStringLiteral("the %1 %2 is not a file: give a regular file").arg(what, path);
    // Opening is the test of readability. The file closes again on return, and the contents are
    // read later through another handle.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the %1 %2").arg(what, path);
    if (file.size() == 0)
        return QStringLiteral("the %1 %2 is empty: give the whole file").arg(what, path);
    return QString();
}

// The version becomes a folder name and the first part of the agreements' paths, so it has to pass
// as a single path segment. Empty when it does.
QString versionProblem(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("no version given: give the product version, %1 for this build's installer")
            .arg(Product::version());
    if (!isSafePathSegment(version))
        return QStringLiteral("the version \"%1\" cannot be a folder of the repository: it may hold only letters, "
                              "digits, '.', '_', '+' and '-', and must begin with a letter or a digit")
            .arg(version);
    return QString();
}

// At most one of the two members is filled. Both are empty when the folder has no manifest yet, so
// callers test `error`, not whether `records` is empty.
struct Manifest
{
    QList<QJsonObject> records;
    QString error;
};

// meta.json of the folder; no records when there is none yet.
Manifest readManifest(const QString &repository)
{
    if (const QString problem = repositoryPathProblem(repository, manifestName, EntryKind::FileOrNothing);
        !problem.isEmpty())
        return { {}, problem };
    const QString path = repository + QLatin1Char('/') + manifestName;
    // A missing manifest is a normal start: addBuild then writes the first one, while
    // withdrawBuild finds no record to take out and refuses.
    if (!QFileInfo::exists(path))
        return {};
    QByteArray bytes;
    if (const QString problem = readFileWithoutLinks(path, bytes); !problem.isEmpty())
        return { {}, problem };
    const ManifestRecords read = readManifestRecords(bytes);
    // An unusable manifest stops the operation. Treated as empty, it would be replaced by the next
    // write and its records lost.
    if (!read.error.isEmpty())
        return {
            {},
            QStringLiteral("cannot use %1: %2; mend it, or move it away to start a new manifest").arg(path, read.error)
        };
    return { read.records, QString() };
}

// The signatures of a file the change rewrites no longer fit it: they go too.
[[nodiscard]] bool removeSignatures(RepositoryChange &change, const QString &signedFile)
{
    // remove() succeeds when there is no such file, so a file that was never signed passes here
    // too.
    return change.remove(signatureFileName(signedFile, SignatureFile::First))
        && change.remove(signatureFileName(signedFile, SignatureFile::Second));
}

// The repository-relative paths a record names, when they stay inside the repository.
QStringList recordFiles(const QJsonObject &record)
{
    QStringList files;
    for (const char *key : componentFileKeys) {
        const QString path = recordText(record, QLatin1String(key));
        const QStringList parts = path.split(QLatin1Char('/'));
        // These paths come from meta.json and end up in remove(), so each must be relative and
        // free of empty, "." and ".." parts. "builds/app/install.sh" passes; "/builds/app",
        // "builds//app" and "builds/../../x" are left out without an error, and whatever they name
        // is not touched.
        const bool inside = !path.isEmpty() && !QDir::isAbsolutePath(path)
            && std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
                   return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
               });
        if (inside)
            files.append(path);
    }
    return files;
}

// Removes the files of records gone from the manifest that no kept record names.
[[nodiscard]] bool removeFilesOf(RepositoryChange &change, const QList<QJsonObject> &gone,
                                 const QStringList &stillNamed)
{
    for (const QJsonObject &record : gone) {
        for (const QString &path : recordFiles(record)) {
            // The first failed removal ends the loop; `change` already holds its cause for
            // commit() and error().
            if (!stillNamed.contains(path) && !change.remove(path))
                return false;
        }
    }
    return true;
}

// A path named by two records appears twice, which does no harm because the list is only searched
// with contains().
QStringList namedByAny(const QList<QJsonObject> &records)
{
    QStringList named;
    for (const QJsonObject &record : records)
        named += recordFiles(record);
    return named;
}

// One file to copy. `key` links it to its description in messages and to the entry of the record
// that will hold its path.
struct BuildFile
{
    QString key; // the record's file key
    QString source;
    QString fileName; // in the build's folder
};

std::vector<BuildFile> buildFiles(const BuildSource &build)
{
    // The archive has to stay first: buildFilesProblem takes front() as the archive and the rest
    // as scripts. An archive given as "/tmp/app-1.2.tar" keeps the name "app-1.2.tar", while
    // scripts get fixed names whatever their sources are called.
    std::vector<BuildFile> files { { QStringLiteral("binary"), build.archive, QFileInfo(build.archive).fileName() },
                                   { QStringLiteral("install"), build.install, QStringLiteral("install.sh") } };
    // Tested for presence, not content: a script given with an empty path still gets an entry,
    // which buildFilesProblem then refuses.
    if (build.upgrade)
        files.push_back({ QStringLiteral("upgrade"), *build.upgrade, QStringLiteral("upgrade.sh") });
    if (build.uninstall)
        files.push_back({ QStringLiteral("uninstall"), *build.uninstall, QStringLiteral("uninstall.sh") });
    return files;
}

// Why the build's files cannot be laid out; empty when they can.
QString buildFilesProblem(const std::vector<BuildFile> &files)
{
    // The values must match the keys in sourceOption, which looks up the command line option by
    // these words.
    const QHash<QString, QString> described { { QStringLiteral("binary"), QStringLiteral("archive") },
                                              { QStringLiteral("install"), QStringLiteral("installation script") },
                                              { QStringLiteral("upgrade"), QStringLiteral("upgrade script") },
                                              { QStringLiteral("uninstall"),
                                                QStringLiteral("uninstallation script") } };
    for (const BuildFile &file : files) {
        if (const QString problem = sourceProblem(file.source, described.value(file.key)); !problem.isEmpty())
            return problem;
    }
    // buildFiles puts in at least the archive and the installation script, so front() and cbegin()
    // + 1 are valid.
    const QString archiveName = files.front().fileName;
    if (!isSafePathSegment(archiveName))
        return QStringLiteral("the archive's file name \"%1\" cannot stand in a download address: it may hold only "
                              "letters, digits, '.', '_', '+' and '-', and must begin with a letter or a digit")
            .arg(archiveName);
    // All files of a build share one folder, so an archive named "install.sh" would have the same
    // target as the installation script. Only the scripts given are compared: an archive named
    // "upgrade.sh" passes when there is no upgrade script.
    if (std::any_of(files.cbegin() + 1, files.cend(),
                    [&](const BuildFile &file) { return file.fileName == archiveName; }))
        return QStringLiteral("the archive's file name \"%1\" is a script's").arg(archiveName);
    return QString();
}

QString productVersionAdvice(const QString &version)
{
    return QStringLiteral("version %1 is not %2, the version this build's installer reads (from %2/ in the "
                          "repository); give %2, or --other-version to lay out the agreements for another "
                          "product version's installer")
        .arg(version, Product::version());
}

// QFileInfo::exists() follows a link and is false when its target is missing; isSymLink() makes
// such a dangling link count as present.
bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString addBuild(const QString &repositoryFolder, const BuildSource &build, bool replace)
{
    // Trimming serves this test only. The name is stored and compared as given, so " app" and
    // "app" are different builds.
    if (build.name.trimmed().isEmpty())
        return QStringLiteral("no build name given: give --name NAME");
    if (const QString problem = versionProblem(build.version); !problem.isEmpty())
        return problem;
    // Parsed before anything is staged. It stays unset when no weight was given, and the record
    // then gets no "weight".
    std::optional<int> weight;
    if (build.weight) {
        weight = weightFromText(*build.weight);
        if (!weight)
            return QStringLiteral("the weight \"%1\" is not a whole number from -2147483648 to 2147483647")
                .arg(*build.weight);
    }
    // FileOrNothing lets an absent document through the path check, so that the test after it can
    // answer with how to lay the agreements out.
    for (const char *document : { "eula.html", "nda.html" }) {
        const QString path = build.version + QLatin1Char('/') + QLatin1String(document);
        if (const QString problem = repositoryPathProblem(repositoryFolder, path, EntryKind::FileOrNothing);
            !problem.isEmpty())
            return problem;
        if (!exists(repositoryFolder + QLatin1Char('/') + path))
            return QStringLiteral("the agreements of version %1 are not in %2 (no %3): lay them out first with "
                                  "repository_layout agreements")
                .arg(build.version, repositoryFolder, path);
    }
    const std::vector<BuildFile> files = buildFiles(build);
    if (const QString problem = buildFilesProblem(files); !problem.isEmpty())
        return problem;

    const Manifest manifest = readManifest(repositoryFolder);
    if (!manifest.error.isEmpty())
        return manifest.error;
    const QString folder = buildsFolder + QLatin1Char('/') + buildFolderName(build.name);
    QList<QJsonObject> kept;
    QList<QJsonObject> replaced;
    for (const QJsonObject &record : manifest.records) {
        // The comparison is exact, case included, and each record with the name is replaced, not
        // just the first.
        const bool same = recordText(record, QStringLiteral("name")) == build.name;
        (same ? replaced : kept).append(record);
        const QStringList named = recordFiles(record);
        // The added slash keeps neighbours apart: for the folder "builds/app",
        // "builds/app/install.sh" matches and "builds/app2/install.sh" does not.
        const bool sharesFolder = std::any_of(named.cbegin(), named.cend(), [&](const QString &path) {
            return path.startsWith(folder + QLatin1Char('/'));
        });
        // Two builds in one folder could overwrite each other's scripts, which have fixed names,
        // so this is refused even with `replace`.
        if (!same && sharesFolder)
            return QStringLiteral("the build \"%1\" keeps files in %2 too: withdraw it first, or choose another name")
                .arg(recordText(record, QStringLiteral("name")), folder);
    }
    if (!replaced.isEmpty() && !replace)
        return QStringLiteral("%1 has a build named \"%2\" already: give --replace to replace it (its files go), "
                              "or choose another name")
            .arg(repositoryFolder + QLatin1Char('/') + manifestName, build.name);

    // The targets of the copies below. removeFilesOf gets them as still named, so that an old
    // install.sh is not staged for removal and for replacement at once.
    QStringList laidOut;
    for (const BuildFile &file : files)
        laidOut.append(folder + QLatin1Char('/') + file.fileName);
    // Done for all targets before the change begins, so a bad path is refused before any temporary
    // file or folder is made.
    for (const QString &path : laidOut + QStringList { manifestName }) {
        if (const QString problem = repositoryPathProblem(repositoryFolder, path, EntryKind::FileOrNothing);
            !problem.isEmpty())
            return problem;
    }

    // Results are dropped from here on because RepositoryChange keeps its first failure: later
    // steps do nothing and commit() returns false. Steps take effect in the order staged, so the
    // new meta.json comes after the files it names.
    RepositoryChange change(repositoryFolder);
    (void)(removeFilesOf(change, replaced, namedByAny(kept) + laidOut) && removeSignatures(change, manifestName));
    QJsonObject record { { QStringLiteral("name"), build.name }, { QStringLiteral("version"), build.version } };
    for (const BuildFile &file : files) {
        const QString path = folder + QLatin1Char('/') + file.fileName;
        // A fresh digest for each file. copy() feeds it the bytes it writes, so "hash" describes
        // the repository's copy of the archive.
        Sha256Stream digest;
        // The record is incomplete after this break but never gets out: write() does nothing once
        // a step has failed.
        if (!change.copy(path, file.source, digest))
            break;
        record.insert(file.key, path);
        if (file.key == QLatin1String("binary"))
            record.insert(QStringLiteral("hash"), QString::fromLatin1(digest.takeHexDigest()));
    }
    if (build.details)
        record.insert(QStringLiteral("details"), *build.details);
    if (weight)
        record.insert(QStringLiteral("weight"), *weight);
    // The new record goes to the end of the list, even when it replaces one from the middle.
    kept.append(record);
    (void)change.write(manifestName, manifestText(kept));
    return change.commit() ? QString() : change.error();
}

QString setAgreements(const QString &repositoryFolder, const QString &version, const QString &eula, const QString &nda,
                      AgreementOptions options)
{
    if (const QString problem = versionProblem(version); !problem.isEmpty())
        return problem;
    if (!options.otherVersion && version != Product::version())
        return productVersionAdvice(version);
    // This order sets the index: `texts` and `paths` are filled in the same order, and the staging
    // loop pairs them by `i`.
    const QList<QPair<QString, QString>> documents { { eula, QStringLiteral("eula.html") },
                                                     { nda, QStringLiteral("nda.html") } };
    // Both documents are read into memory and tested before either is staged, so an unusable NDA
    // leaves the old EULA in place as well.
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
    // With `createFolder` the folder is not made here but by RepositoryChange::prepare, when the
    // first document is staged.
    if (!exists(repositoryFolder) && !options.createFolder)
        return QStringLiteral("the repository folder %1 does not exist: check the path, or give --create to make a "
                              "new repository there")
            .arg(repositoryFolder);
    QStringList paths;
    for (const auto &document : documents) {
        paths.append(version + QLatin1Char('/') + document.second);
        if (const QString problem = repositoryPathProblem(repositoryFolder, paths.last(), EntryKind::FileOrNothing);
            !problem.isEmpty())
            return problem;
    }

    RepositoryChange change(repositoryFolder);
    // If a step for the first document fails, the round for the second does nothing and commit()
    // undoes the whole change.
    for (int i = 0; i < documents.size(); ++i)
        (void)(removeSignatures(change, paths.at(i)) && change.write(paths.at(i), texts.at(i)));
    return change.commit() ? QString() : change.error();
}

QString withdrawBuild(const QString &repositoryFolder, const QString &name)
{
    // Only an empty name is refused, unlike in addBuild, so a record whose name is all blanks can
    // still be withdrawn.
    if (name.isEmpty())
        return QStringLiteral("no build name given: give the \"name\" of a record in meta.json");
    const Manifest manifest = readManifest(repositoryFolder);
    if (!manifest.error.isEmpty())
        return manifest.error;
    QList<QJsonObject> kept;
    QList<QJsonObject> withdrawn;
    for (const QJsonObject &record : manifest.records)
        (recordText(record, QStringLiteral("name")) == name ? withdrawn : kept).append(record);
    // An unknown name is refused; going on would rewrite meta.json and remove its signatures with
    // no build withdrawn.
    if (withdrawn.isEmpty())
        return QStringLiteral("there is no build named \"%1\" in %2: check the name against the \"name\" of the "
                              "records there")
            .arg(name, repositoryFolder + QLatin1Char('/') + manifestName);
    // Withdrawing the last build leaves a meta.json without records; the file itself is not
    // deleted.
    RepositoryChange change(repositoryFolder);
    (void)(removeFilesOf(change, withdrawn, namedByAny(kept)) && removeSignatures(change, manifestName)
           && change.write(manifestName, manifestText(kept)));
    return change.commit() ? QString() : change.error();
}
