#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
};

// A field of a bash command line: between double quotes, with every double
// quote, dollar sign, backquote and backslash escaped, so bash reads it back as
// the same text and expands nothing in it. Zero characters are left out.
QString doubleQuotedForShell(const QString &field);

// A whole path for /bin/sh: between single quotes, each single quote inside
// written as '\''.
QString singleQuotedForShell(const QString &path);

// The command lines to run, in order: the upgrade or uninstallation script
// ahead of an existing installation where one applies, then the installation
// script with its five fields.
QStringList installationCommands(const InstallationInputs &inputs);

// The bash script that runs the commands with all their output in the raw log.
// The log's path is quoted: it lies in the run folder, below the user's
// temporary folder.
QByteArray installationScriptText(const QStringList &commands, const QString &rawLogPath);
