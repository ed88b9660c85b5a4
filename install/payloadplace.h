#pragma once

#include "install/filedigests.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Where the offline payload may be read from. Root runs the payload's files
// only when its copies have the digests the installer took, so the files and
// every folder above them must be out of other users' reach from the moment
// the installer reads them: owned by root or the installing user, and writable
// by no one else. Anyone else who could change an entry could put their own
// file, or a whole bundle of their own, in its place.

// One entry of a path as lstat (or fstat) gives it.
struct PlaceEntry
{
    QByteArray path;
    mode_t mode = 0; // type and permission bits
    uid_t owner = 0;
    gid_t group = 0;
    QByteArray groupName; // needed only when the group may write
};

// Whether every member of the group can become root anyway, so that what they
// may write is no further out of reach than root's own. Group 0 holds root
// alone by convention (wheel on macOS, root on Linux). "admin" is macOS's group
// of administrators, whom the authorisation prompt accepts (it writes
// /Applications, root:admin 0775), and Ubuntu's older name for them; "sudo"
// (Debian, Ubuntu) and "wheel" (Fedora, Arch, SUSE) are those whom the Linux
// distributions' sudoers and polkit rules make administrators.
[[nodiscard]] bool isAdministratorsGroup(gid_t group, const QByteArray &name);

// Whether no one but root, the user and administrators can change the entry,
// nor rename it away: it is root's or the user's, and only its owner (and an
// administrators' group) may write it. A sticky folder that others may write
// will do, since in it only an entry's owner can rename the entry: the entry
// below must pass in its own right. A link does not pass: the path checked
// must be the one its links lead to.
[[nodiscard]] bool othersCannotChange(const PlaceEntry &entry, uid_t user);

// The first entry of a chain ("/" first, down to the file) that someone else
// may change; empty when there is none.
QByteArray firstChangeableEntry(const QList<PlaceEntry> &chain, uid_t user);

// Why a payload cannot be read, or none.
struct PayloadRefusal
{
    enum Kind { None, OthersCanChange, NotRegularFile, CannotRead };
    Kind kind = None;
    QString path; // the entry that others can change, or the file
    int error = 0; // CannotRead: the system's error number
};

// Checks the installer's own folder, then opens each payload file once, in
// its folder with its links resolved, where no other user can change it; the
// opened file is the one whose owner and mode were checked. A file that is
// not there at all is left out, as start-up would have. On success `opened`
// holds one entry per path, in order (a file left out with no path and no
// descriptor), and the caller owns the descriptors; on refusal none is open.
PayloadRefusal openPayload(const QStringList &paths, const QString &installerFolder, QList<OpenFile> &opened);
