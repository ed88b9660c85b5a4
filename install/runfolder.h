#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The installer's own folder of an online run: the downloaded components and
// the meta data file are written into it, and root copies them from there
// (RootFolder). Made with mkdtemp (0700, owned by the installer's user), so no
// other user can read a path of the run, replace a file in it or claim a name
// that was freed.
class RunFolder
{
public:
    enum Failure {
        None,
        CannotCreate,
        OthersCanWrite, // another user could rename each candidate, or a folder above it, away
    };

    // Makes the folder in the first candidate folder that suits, in the folder
    // it names once links are resolved. A candidate suits when no other user
    // can change it or a folder above it: each is root's or the user's, and
    // writable by no one else or sticky. A candidate that names no folder
    // (missing, a dangling link, a path through a file) is passed over.
    // The folder, or why there is none.
    struct [[nodiscard]] Made
    {
        std::unique_ptr<RunFolder> folder;
        Failure failure = None;
    };
    static Made create(const QStringList &candidates);
    // The user's temporary folder, then /var/tmp for one that others can change.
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
