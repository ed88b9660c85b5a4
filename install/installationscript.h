#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The files a run reads, each of which root copies before anything runs.
enum class RunInput { InstallScript, Archive, MetaData, UninstallScript, UpgradeScript };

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
    // The SHA-256 of each file above by its path, 64 hex digits: the signed
    // digest, or the one computed as the installer wrote or read the file.
    QHash<QString, QByteArray> sha256;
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
