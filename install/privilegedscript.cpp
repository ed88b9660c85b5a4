/*
 * Builds the text of the shell script that root runs for one installation. Variable assignments
 * come first, then the program text from the resources, then a take line for each input, and last
 * the payload's commands, pointed at the copies. The shell runs the text from top to bottom, so
 * the order of the appends is the order of the run. An input without a usable digest or size ends
 * the build with its path and no command.
 */
#include "privilegedscript.h"

#include <QFile>

#include <algorithm>
#include <limits>

// Root's program (privilegedscript.sh), compiled in; a static library's
// resources are registered by hand.
static QString programText()
{
    // Read once, on the first call; later calls share the same string.
    static const QString text = [] {
        Q_INIT_RESOURCE(privilegedscript);
        QFile file(QStringLiteral(":/install/privilegedscript.sh"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the privileged script is not compiled in");
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

static bool isSha256Hex(const QByteArray &digest)
{
    // Capitals fail here, so the caller lowers the digest first. A digest that passes holds only
    // hex digits and can stand unquoted in the script.
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

static QString assignment(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char('=') + doubleQuotedForShell(value) + QLatin1Char('\n');
}

// Returns a reference into `inputs`, so that the caller can replace the path in place.
static QString &inputPath(InstallationInputs &inputs, RunInput input)
{
    switch (input) {
    case RunInput::InstallScript:
        return inputs.installScript;
    case RunInput::Archive:
        return inputs.archive;
    case RunInput::MetaData:
        return inputs.metaDataFile;
    case RunInput::UninstallScript:
        return inputs.uninstallScript;
    case RunInput::UpgradeScript:
        break;
    }
    return inputs.upgradeScript;
}

PrivilegedScript privilegedScript(const InstallationInputs &inputs, const RootFolder &folder)
{
    QString script = QStringLiteral("# The Tessaline SE installation, as root: it runs only copies that no one but\n"
                                    "# root can change, and only when each has the SHA-256 given here.\n"
                                    "PATH=/usr/bin:/bin:/usr/sbin:/sbin\n"
                                    "export PATH\n"
                                    "umask 077\n");
    script += assignment("parent", folder.parent);
    script += assignment("run", folder.path());
    script += assignment("copies", folder.copiesPath());
    script += assignment("archive", folder.copyPath(RunInput::Archive));
    script += assignment("log", folder.rawLogPath());
    script += QStringLiteral("owner=%1\nreader=%2\ninstaller=%3\n")
                  .arg(qulonglong(folder.parentOwner))
                  .arg(qulonglong(folder.logReader))
                  .arg(qlonglong(folder.installer));
    script += programText();

    // Every input is copied and checked before the first script runs.
    InstallationInputs copied = inputs;
    QString scriptModes;
    const QList<QPair<RunInput, QString>> files = runInputFiles(inputs);
    for (const auto &file : files) {
        const AuthorisedFile authorised = inputs.authorised.value(file.second);
        // An input with no entry in `authorised` gets a default value, whose empty digest fails
        // the check below.
        const QByteArray digest = authorised.sha256.toLower();
        // The shell counts one byte past the size.
        if (!isSha256Hex(digest) || authorised.size < 0 || authorised.size == std::numeric_limits<qint64>::max())
            return { QString(), file.second };
        const QString copy = doubleQuotedForShell(folder.copyPath(file.first));
        script += QStringLiteral("take ") + doubleQuotedForShell(file.second) + QLatin1Char(' ') + copy
            + QLatin1Char(' ') + QLatin1String(digest) + QLatin1Char(' ') + QString::number(authorised.size)
            + QLatin1Char('\n');
        // Scripts alone need to be executable; the archive and the metadata are only data. The
        // chmod lines are gathered here and follow the last take line.
        if (file.first != RunInput::Archive && file.first != RunInput::MetaData)
            scriptModes += QStringLiteral("chmod 0500 ") + copy + QLatin1Char('\n');
        // From here on `copied` names root's copy, so the commands built from it below do not go
        // back to the original path.
        inputPath(copied, file.first) = folder.copyPath(file.first);
    }
    script += scriptModes;
    // Creates an empty file as the mark.
    script += QStringLiteral(": > ") + doubleQuotedForShell(folder.checkedPath()) + QLatin1Char('\n');
    // What the payload installs is for everyone to read; root's own files stay private.
    script += QStringLiteral("umask 022\n");
    script += installationCommands(copied).join(QLatin1Char('\n')) + QLatin1Char('\n');
    script += QStringLiteral("umask 077\nfinish\n");
    return { script, QString() };
}
