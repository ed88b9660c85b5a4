#pragma once

#include <QByteArray>
#include <QList>

// Who an entry's access control list lets change it, beyond what its mode
// bits say. Each system says it in its own terms; what the installer needs of
// either is the list of those who may write, each a user or a group.
struct AclWriter
{
    // Unknown: the system names someone it cannot map to a user or a group.
    enum Kind { User, Group, Unknown };
    Kind kind = Unknown;
    quint32 id = 0; // uid or gid
    QByteArray name; // a group's, when known; filled by the caller

    bool operator==(const AclWriter &other) const { return kind == other.kind && id == other.id; }
};

// The ACL of an open entry, as its system reads it: who it lets write, or the
// system's error number. An entry on a file system without ACLs has none.
struct EntryAcl
{
    int error = 0;
    QList<AclWriter> writers;
};

// Implemented by each platform's folder: libacl on Linux, the extended ACL of
// macOS. The descriptor may be one opened only to pass through a folder.
EntryAcl readEntryAcl(int descriptor);

// A POSIX.1e ACL entry (Linux) as libacl gives it.
struct PosixAclEntry
{
    enum Tag { UserObj, User, GroupObj, Group, Mask, Other };
    Tag tag = Other;
    quint32 id = 0; // User and Group only
    bool write = false;
};

// The named users and groups a POSIX.1e ACL lets write: those whose entry has
// write and whose write the mask lets through. The owner, the owning group and
// the others are the mode's: with an ACL the mode's group bits are the mask.
QList<AclWriter> posixAclWriters(const QList<PosixAclEntry> &entries);

// An extended ACL entry (macOS) as acl_get_fd_np gives it, with the
// permissions that change an entry or what a folder holds.
struct ExtendedAclEntry
{
    enum Permission : quint32 {
        WriteData = 1u << 0, // a folder's add_file
        AppendData = 1u << 1, // a folder's add_subdirectory
        Delete = 1u << 2,
        DeleteChild = 1u << 3,
        WriteSecurity = 1u << 4, // may give itself any of the above
        ChangeOwner = 1u << 5,
    };
    bool allow = true; // or deny
    AclWriter::Kind kind = AclWriter::Unknown;
    quint32 id = 0;
    quint32 permissions = 0; // Permission bits
};

// Everyone an allow entry lets change the entry. Deny entries are not
// weighed against them: an allow entry for someone is enough to refuse.
QList<AclWriter> extendedAclWriters(const QList<ExtendedAclEntry> &entries);
