#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The files a run reads, each of which root copies before anything runs.
enum class RunInput { InstallScript, Archive, MetaData, UninstallScript, UpgradeScript };

// What root's copy of an input must be: the SHA-256 of its bytes, 64 hex
// digits, and how many bytes there are. The size bounds the copy, so that no
// input can take more of root's disk than was authorised.
struct AuthorisedFile
{
    QByteArray sha256;
    qint64 size = -1; // none
};

// What the installation script is run with. Paths are empty when the payload
// or the package has no such file.
struct InstallationInputs
{
    bool existingInstallation = false;
    bool keepConfiguration = false;
    QString installScript;
    QString archive;
    QString hash;
    QString metaDataFile;
    QString uninstallScript;
    QString upgradeScript;
    // Each file above by its path: the signed digest and size, or those of the
    // bytes the installer streamed, wrote or read.
    QHash<QString, AuthorisedFile> authorised;
};

// A field of a shell command line: between double quotes, with every double
// quote, dollar sign, backquote and backslash escaped, so any POSIX shell reads it back as
// the same text and expands nothing in it. Zero characters are left out.
QString doubleQuotedForShell(const QString &field);

// The command lines to run, in order: the upgrade or uninstallation script
// ahead of an existing installation where one applies, then the installation
// script with its five fields.
QStringList installationCommands(const InstallationInputs &inputs);

// The files those commands read, each once: the installation script, the
// archive, the meta data file and the uninstallation script where there is
// one, and the upgrade script when it is the one that runs first.
QList<QPair<RunInput, QString>> runInputFiles(const InstallationInputs &inputs);
