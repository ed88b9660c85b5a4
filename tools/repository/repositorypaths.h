#pragma once

#include <QByteArray>
#include <QString>

// The maker's tools read, write and delete only below the repository folder:
// a link anywhere on the way (the folder itself included) could take them
// elsewhere, so it is refused, never followed.

enum class EntryKind {
    File, // a regular file must be there
    Folder, // a folder must be there
    FileOrNothing, // a regular file, or nothing yet (the folders above may be missing too)
};

// Why the path below the repository folder ('/'-separated, relative) may not
// be used as `kind` says: names the first link, or the first thing of the
// wrong kind, on the way from the repository folder (itself included) down;
// empty when it may.
QString repositoryPathProblem(const QString &repositoryFolder, const QString &relativePath, EntryKind kind);

// Why a file named on its own may not be read or replaced: a link, or
// something other than a regular file; nothing there is fine when
// `mayBeMissing`. Empty when it may.
QString filePathProblem(const QString &path, bool mayBeMissing);

// Reads a whole regular file without following a link at its name; the cause
// of a failure, empty when read.
[[nodiscard]] QString readFileWithoutLinks(const QString &path, QByteArray &bytes);

// Replaces (or creates) the file whole: the bytes go to a new file beside it,
// which is renamed over it once written and synced. A link at the name is
// replaced, never written through. The cause of a failure, empty when done;
// on failure nothing at the name has changed.
[[nodiscard]] QString replaceFileWhole(const QString &path, const QByteArray &bytes);
