/*
 * Builds a small installable payload in a test's folder and reads back what its shell scripts left
 * there. writeResources() writes the archive, the manifest and the scripts; the scripts and the
 * C++ side then meet in files of that folder. writeArchive() also writes the mark that the scripts
 * look for, so it must have run before a script can do its work. The readers look at the folder
 * afresh on each call, so what they return depends on how far the scripts have come.
 */
#include "testpayload.h"
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// These names are pasted into double-quoted shell words in scriptText(), so they must hold no
// character that the shell treats specially there.
const QString markName = QStringLiteral(".test-payload");
const QString holdName = QStringLiteral("hold");
const QString logLineName = QStringLiteral("log-line");
const QString shellName = QStringLiteral("shell");

} // namespace

TestPayload::TestPayload(const QString &folder)
    : folder(folder)
{
}

QMap<QString, QByteArray> TestPayload::archiveFiles()
{
    // The length is given because the content starts with a null byte, where a plain C string
    // would end. sizeof counts 14 with the closing null, so 13 bytes are kept.
    static const char binary[] = "\x00\x01\x02 binary \xff\xfe";
    return {
        { QStringLiteral("bin/tessaline"), QByteArray("#!/bin/sh\necho tessaline\n") },
        { QStringLiteral("etc/tessaline server.conf"), QByteArray("port = 4040\nname = \"main\"\n") },
        { QStringLiteral("share/it's here.txt"), QByteArray(binary, sizeof binary - 1) },
    };
}

QString TestPayload::writeArchive(const QString &path) const
{
    // Written into single quotes in the scripts' text and run as root.
    if (!QDir::isAbsolutePath(folder) || folder.contains(QLatin1Char('\'')) || folder.contains(QLatin1Char('\n')))
        return QStringLiteral("unusable payload folder ") + folder;
    if (!writeFile(folder + QLatin1Char('/') + markName, QByteArray()))
        return QStringLiteral("cannot mark ") + folder;
    const QString source = folder + QStringLiteral("/archive-source");
    const auto files = archiveFiles();
    // The keys hold subfolders, so each parent is made first: "bin/tessaline" needs
    // "archive-source/bin".
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString file = source + QLatin1Char('/') + it.key();
        if (!QDir().mkpath(QFileInfo(file).path()) || !writeFile(file, it.value()))
            return QStringLiteral("cannot write ") + file;
    }
    QProcess tar;
    tar.setProcessChannelMode(QProcess::MergedChannels);
    // With -C the entries are stored relative to the source folder, so unpacking gives the same
    // relative paths as the keys of archiveFiles().
    tar.start(QStringLiteral("tar"),
              { QStringLiteral("-cjf"), path, QStringLiteral("-C"), source, QStringLiteral(".") });
    // The wait also fails when tar could not be started, so a machine without tar ends up here
    // too.
    if (!tar.waitForFinished(30000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return QStringLiteral("tar failed: ") + QString::fromLocal8Bit(tar.readAll());
    return QString();
}

QByteArray TestPayload::scriptText(const QString &name, Ending ending) const
{
    // The check for the mark stands before the first write, so in a wrong folder not even the call
    // is recorded. The first printf repeats its format for each argument: a call with a and b
    // appends the script's path, a and b, each followed by a tab, and the second printf ends the
    // line. calls() relies on exactly this form.
    QByteArray text = "#!/bin/bash\n"
                      "# Test payload "
        + name.toUtf8()
        + ": acts only inside the folder below.\n"
          "root='"
        + QFile::encodeName(folder)
        + "'\n"
          "if [ ! -f \"$root/"
        + markName.toUtf8()
        + "\" ]; then\n"
          "    echo \""
        + name.toUtf8()
        + ": $root is not a test payload folder\"\n"
          "    echo '*** ABORTED ***'\n"
          "    exit 1\n"
          "fi\n"
          "printf '%s\\t' \"$0\" \"$@\" >> \"$root/calls\"\n"
          "printf '\\n' >> \"$root/calls\"\n";
    // The other scripts ignore the ending. Their loop makes at most 600 rounds of 0.1 s, about 60
    // s, and stops as soon as the hold file is gone.
    if (name != QLatin1String("install.sh"))
        return text + "echo '" + name.toUtf8()
            + ": preparing for the new installation'\n"
              "for i in $(seq 600); do [ -e \"$root/"
            + holdName.toUtf8() + "\" ] || break; sleep 0.1; done\n";
    text += "[ -f \"$root/" + logLineName.toUtf8() + "\" ] && cat \"$root/" + logLineName.toUtf8() + "\"\n";
    // The chain removes the archive only after it has unpacked, and its last status becomes the
    // script's exit code.
    if (ending == RemovesArchive)
        return text
            + "echo 'install.sh: unpacking the archive'\n"
              "mkdir -p \"$root/unpacked\" && tar -xjf \"$1\" -C \"$root/unpacked\" && rm -f \"$1\"\n";
    // The process id goes to a ".new" file that is then renamed, so a test polling for shellFile()
    // never reads it half written. kill -0 sends no signal and only asks whether the process still
    // exists; after 600 rounds of 0.05 s, about 30 s, the script gives up and prints the end
    // marker.
    if (ending == ShellKilled)
        return text
            + "echo 'install.sh: unpacking the archive'\n"
              "echo \"$PPID\" > \"$root/"
            + shellName.toUtf8() + ".new\" && mv \"$root/" + shellName.toUtf8() + ".new\" \"$root/" + shellName.toUtf8()
            + "\"\n"
              "for i in $(seq 600); do kill -0 \"$PPID\" 2> /dev/null || exit 0; sleep 0.05; done\n"
              "echo '*** FINISHED ***'\n";
    if (ending == Aborts)
        return text
            + "echo 'install.sh: the archive does not unpack'\n"
              "echo '*** ABORTED ***'\n"
              "exit 1\n";
    // $1 is the archive and $3 the meta data file. If any step of the chain fails, the script
    // prints the abort marker and exits with 1.
    text += "echo 'install.sh: unpacking the archive'\n"
            "mkdir -p \"$root/unpacked\" && tar -xjf \"$1\" -C \"$root/unpacked\" \\\n"
            "    && cp \"$3\" \"$root/metadata\" || { echo '*** ABORTED ***'; exit 1; }\n"
            "echo 'install.sh: unpacked'\n";
    return ending == EndsWithoutMarker ? text : text + "echo '*** FINISHED ***'\n";
}

QString TestPayload::writeResources(const QString &resources, const QStringList &scripts, Ending ending) const
{
    if (!QDir().mkpath(resources))
        return QStringLiteral("cannot create ") + resources;
    const QString archiveFailure = writeArchive(resources + QStringLiteral("/offline.tbz2"));
    if (!archiveFailure.isEmpty())
        return archiveFailure;
    const QString manifest = resources + QStringLiteral("/offline.json");
    if (!writeFile(manifest,
                   "{\n    \"name\": \"Tessaline SE 4.0.4 (test payload)\",\n"
                   "    \"version\": \"4.0.4\"\n}\n"))
        return QStringLiteral("cannot write ") + manifest;
    for (const QString &name : scripts) {
        const QString path = resources + QLatin1Char('/') + name;
        // The mode becomes 0705, so the scripts can be started as programs.
        if (!writeFile(path, scriptText(name, ending))
            || !QFile::setPermissions(
                path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther))
            return QStringLiteral("cannot write ") + path;
    }
    return QString();
}

QList<QStringList> TestPayload::calls() const
{
    QList<QStringList> calls;
    const QString text = QString::fromLocal8Bit(readFile(folder + QStringLiteral("/calls")));
    // The part after the last line break is empty and is dropped here. An argument must hold no
    // tab or line break, or it would come back as several fields; an empty argument is kept as an
    // empty string.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QStringList fields = line.split(QLatin1Char('\t'));
        fields.removeLast(); // each field ends with a tab
        calls.append(fields);
    }
    return calls;
}

QMap<QString, QByteArray> TestPayload::unpackedFiles() const
{
    QMap<QString, QByteArray> files;
    const QDir unpacked(folder + QStringLiteral("/unpacked"));
    // Hidden and system entries are listed too, so a stray dot file shows up in a comparison with
    // archiveFiles(). Empty folders do not appear, and without an "unpacked" folder the map is
    // empty.
    QDirIterator it(unpacked.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(unpacked.relativeFilePath(path), readFile(path));
    }
    return files;
}

// install.sh makes this copy only after unpacking, and only with the endings Finishes and
// EndsWithoutMarker.
QByteArray TestPayload::metaDataCopy() const
{
    return readFile(folder + QStringLiteral("/metadata"));
}

// Only names the path: the test itself creates the file before the run and removes it to let the
// script go on.
QString TestPayload::holdFile() const
{
    return folder + QLatin1Char('/') + holdName;
}

QString TestPayload::logLineFile() const
{
    return folder + QLatin1Char('/') + logLineName;
}

QString TestPayload::shellFile() const
{
    return folder + QLatin1Char('/') + shellName;
}
