#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A small product payload for real installation runs: a tar.bz2 archive of a
// few files and install.sh, upgrade.sh and uninstall.sh scripts. The scripts
// run as root with a cleared environment and from root's home, so the test's
// own folder is written into their text and they act only inside it: each
// records its call there, install.sh unpacks the archive there, and a script
// that finds no mark of the maker in its folder aborts before writing.
class TestPayload
{
public:
    enum Ending {
        Finishes,
        Aborts,
        RemovesArchive, // unpacks, then removes the archive it was given and writes no end marker
        EndsWithoutMarker, // unpacks, and ends without an end marker
        // Writes a line and the process id of the shell that runs it
        // (shellFile()), then waits for that shell to be killed and ends
        // without another line.
        ShellKilled,
    };

    // folder: an absolute path without quotes, owned by the test.
    explicit TestPayload(const QString &folder);

    // The bundle's Resources folder: offline.json, offline.tbz2 and the named
    // scripts. Returns what failed; empty when all was written.
    QString writeResources(const QString &resources, const QStringList &scripts, Ending ending = Finishes) const;
    QString writeArchive(const QString &path) const;
    // The text of install.sh, upgrade.sh or uninstall.sh.
    QByteArray scriptText(const QString &name, Ending ending = Finishes) const;

    // While this file exists, upgrade.sh and uninstall.sh wait (up to a minute)
    // before they end, so that a test can act during the run.
    QString holdFile() const;
    // What this file holds, install.sh writes into the log before its own lines.
    QString logLineFile() const;
    // Where install.sh of a ShellKilled payload writes its shell's process id.
    QString shellFile() const;

    // The files the archive holds: relative path to content.
    static QMap<QString, QByteArray> archiveFiles();

    // What the scripts left: one entry per call in the order made, the
    // script's own path followed by its arguments...
    QList<QStringList> calls() const;
    // ...the files unpacked, as archiveFiles() gives them...
    QMap<QString, QByteArray> unpackedFiles() const;
    // ...and a copy of the meta data file that install.sh was given.
    QByteArray metaDataCopy() const;

private:
    QString folder;
};
