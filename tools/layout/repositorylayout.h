#pragma once

#include <QString>

#include <optional>

// A build as the maker hands it over: its record's texts and the files to copy.
struct BuildSource
{
    QString name;
    QString version;
    QString archive; // paths of the files to copy
    QString install;
    std::optional<QString> upgrade;
    std::optional<QString> uninstall;
    std::optional<QString> weight; // as given; must be a whole number
    std::optional<QString> details;
};

// Each operation changes the repository folder only once every check has
// passed, writes each file whole (QSaveFile) and returns the cause of a
// refusal or failure, empty when it is done. Every change leaves meta.json
// unsigned: repository_signer sign must follow the last of them.

// Adds the build to meta.json, or replaces the build of the same name (whose
// files go), copying its files to builds/<buildFolderName(name)>/: the
// archive under its own name, the scripts as install.sh, upgrade.sh and
// uninstall.sh. Its "hash" is the archive's SHA-256. The version's
// agreements must be in the repository already (setAgreements).
[[nodiscard]] QString addBuild(const QString &repositoryFolder, const BuildSource &build);

// Copies the two agreement documents to <version>/eula.html and nda.html.
[[nodiscard]] QString setAgreements(const QString &repositoryFolder, const QString &version, const QString &eula,
                                    const QString &nda);

// Takes every build of that name out of meta.json, and the files only they name.
[[nodiscard]] QString withdrawBuild(const QString &repositoryFolder, const QString &name);
