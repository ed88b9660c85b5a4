#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The one folder of an installation run: the script, the meta data file, the
// downloaded components and the raw log all live in it. Made with mkdtemp
// (0700, owned by the installer's user), so no other user can read a path of
// the run, replace a file in it or claim a name that was freed.
class RunFolder
{
public:
    enum Failure {
        None,
        CannotCreate,
        NoExecution, // every candidate is on a file system mounted noexec
    };

    // Makes the folder in the first candidate folder, or in the next one when
    // its file system does not allow running programs: the script and the
    // downloaded scripts run from it.
    static std::unique_ptr<RunFolder> create(const QStringList &candidates, Failure &failure);
    // The user's temporary folder, then /var/tmp for a /tmp mounted noexec.
    static QStringList defaultCandidates();

    // Removes the folder with everything in it, unless kept.
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    QString path() const { return folder; }
    // A QTemporaryFile template for a file of the run, e.g. "archive.XXXXXX".
    QString fileTemplate(const QString &name) const;

    // Leaves the folder on disk: a privileged run that may still read it
    // outlives this object.
    void keep() { kept = true; }

private:
    explicit RunFolder(const QString &folder);

    QString folder;
    bool kept = false;
};
