#include "installationscript.h"

#include <algorithm>

QString doubleQuotedForShell(const QString &field)
{
    QString quoted;
    quoted.reserve(field.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : field) {
        // No argument can hold a zero byte, nor can the command that carries
        // the whole script.
        if (c.isNull())
            continue;
        if (c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

static QString orDevNull(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("/dev/null") : path;
}

static bool upgradeRunsFirst(const InstallationInputs &inputs)
{
    return inputs.existingInstallation && inputs.keepConfiguration && !inputs.upgradeScript.isEmpty();
}

// The upgrade or uninstallation script that runs ahead of the installation
// script, if any.
static QString precedingScript(const InstallationInputs &inputs)
{
    if (!inputs.existingInstallation)
        return QString();
    return upgradeRunsFirst(inputs) ? inputs.upgradeScript : inputs.uninstallScript;
}

QStringList installationCommands(const InstallationInputs &inputs)
{
    QStringList commands;
    const QString preceding = precedingScript(inputs);
    if (!preceding.isEmpty())
        commands << doubleQuotedForShell(preceding);
    // Each field is quoted on its own and joined, so no field's text is ever
    // searched for placeholders.
    const QStringList fields = { inputs.installScript, inputs.archive, inputs.hash, orDevNull(inputs.metaDataFile),
                                 orDevNull(inputs.uninstallScript) };
    QStringList quoted;
    for (const QString &field : fields)
        quoted << doubleQuotedForShell(field);
    commands << quoted.join(QLatin1Char(' '));
    return commands;
}

QList<QPair<RunInput, QString>> runInputFiles(const InstallationInputs &inputs)
{
    QList<QPair<RunInput, QString>> files { { RunInput::InstallScript, inputs.installScript },
                                            { RunInput::Archive, inputs.archive },
                                            { RunInput::MetaData, inputs.metaDataFile },
                                            { RunInput::UninstallScript, inputs.uninstallScript } };
    if (upgradeRunsFirst(inputs))
        files.append({ RunInput::UpgradeScript, inputs.upgradeScript });
    files.erase(std::remove_if(files.begin(), files.end(), [](const auto &file) { return file.second.isEmpty(); }),
                files.end());
    return files;
}
