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

// Each operation checks first that it can do all of its work, then changes
// the repository folder all at once or not at all (RepositoryChange), and
// returns the cause of a refusal or failure, empty when it is done. A link
// anywhere it would read, write or delete (the repository folder itself
// included) is refused, never followed. Every change leaves the files it
// touched unsigned: the signature files beside them go, and
// repository_signer sign must follow the last change.

// Adds the build to meta.json, copying its files to
// builds/<buildFolderName(name)>/: the archive under its own name, the
// scripts as install.sh, upgrade.sh and uninstall.sh. Its "hash" is the
// archive's SHA-256. The version's agreements must be in the repository
// already (setAgreements). A build of the same name is refused unless
// `replace`, when it goes with the files that only it names.
[[nodiscard]] QString addBuild(const QString &repositoryFolder, const BuildSource &build, bool replace = false);

struct AgreementOptions
{
    bool createFolder = false; // make the repository folder when it is not there
    bool otherVersion = false; // a version other than the one this build's installer reads
};

// Copies the two agreement documents to <version>/eula.html and nda.html.
// The version must be the product's (Product::version()) unless
// `otherVersion`, and the repository folder must exist unless `createFolder`.
[[nodiscard]] QString setAgreements(const QString &repositoryFolder, const QString &version, const QString &eula,
                                    const QString &nda, AgreementOptions options = {});

// Takes every build of that name out of meta.json, and the files only they name.
[[nodiscard]] QString withdrawBuild(const QString &repositoryFolder, const QString &name);
