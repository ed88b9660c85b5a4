#pragma once

#include "install/filedigests.h"
#include "platform/entryacl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Where the offline payload may be read from. Root runs the payload's files
// only when its copies have the digests the installer took, so the files and
// every folder above them must be out of other users' reach from the moment
// the installer reads them: owned by root or the installing user, and writable
// by no one else, through the mode or an ACL. Anyone else who could change an
// entry could put their own file, a link, or a whole bundle of their own in
// its place.

// Which system's groups count as administrators'.
enum class PlaceSystem { Linux, MacOS };
#ifdef Q_OS_MACOS
constexpr PlaceSystem thisPlaceSystem = PlaceSystem::MacOS;
#else
constexpr PlaceSystem thisPlaceSystem = PlaceSystem::Linux;
#endif

// One entry of a path as fstat (or lstat, for a link) gives it, with who its
// ACL lets write it.
struct PlaceEntry
{
    QByteArray path;
    mode_t mode = 0; // type and permission bits
    uid_t owner = 0;
    gid_t group = 0;
    QByteArray groupName; // needed only when the group may write
    QList<AclWriter> aclWriters; // groups with their names
};

// Whether every member of the group can become root anyway, so that what they
// may write is no further out of reach than root's own. On macOS group 0
// (wheel) holds root alone, and "admin" is the administrators', whom the
// authorisation prompt accepts (it writes /Applications, root:admin 0775). On
// Linux "sudo" (Debian, Ubuntu) and "wheel" (Fedora, Arch, SUSE) are those
// whom the distributions' sudoers and polkit rules make administrators; group
// 0 there is only a group, and "admin" anyone's name.
[[nodiscard]] bool isAdministratorsGroup(gid_t group, const QByteArray &name, PlaceSystem system = thisPlaceSystem);

// Whether no one but root, the user and administrators can change the entry,
// nor rename it away: it is root's or the user's, and only its owner (and an
// administrators' group) may write it, by its mode or its ACL. A sticky folder
// that others may write will do, since in it only an entry's owner can rename
// the entry: the entry below must pass in its own right. A link's mode means
// nothing: it passes when it is root's or the user's, as in a sticky folder
// its owner could replace it; the folder holding it must pass too.
[[nodiscard]] bool othersCannotChange(const PlaceEntry &entry, uid_t user, PlaceSystem system = thisPlaceSystem);

// The first entry of a chain ("/" first, down to the file) that someone else
// may change; empty when there is none.
QByteArray firstChangeableEntry(const QList<PlaceEntry> &chain, uid_t user, PlaceSystem system = thisPlaceSystem);

// Why a payload cannot be read, or none.
struct PayloadRefusal
{
    enum Kind { None, OthersCanChange, NotRegularFile, CannotRead };
    Kind kind = None;
    QString path; // the entry that others can change, or the file
    int error = 0; // CannotRead: the system's error number
};

// The payload's files as opened, or why they were not. Root runs what is read
// from these descriptors: the result cannot be dropped.
struct [[nodiscard]] OpenedPayload
{
    PayloadRefusal refusal;
    // On success one entry per path, in order: the path it was opened at, its
    // links resolved, and its descriptor, which the caller owns; a file left
    // out has neither. Empty on refusal: none is open then.
    QList<OpenFile> files;
};

// Checks the installer's own folder, then opens each payload file once. Each
// path is walked from "/", one entry at a time: each is opened relative to the
// folder above without following a link, and checked on its own descriptor.
// A link is followed only once its folder has passed, and its target is walked
// by the same rule; a loop, or more than 40 links, is refused. The file is
// opened from its folder's descriptor, and only a regular file is. A file that
// is not there at all is left out, as start-up would have.
OpenedPayload openPayload(const QStringList &paths, const QString &installerFolder);
