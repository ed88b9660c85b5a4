// The ACL of an open entry, through libacl.
#include "platform/entryacl.h"

#include <QByteArray>

#include <acl/libacl.h>
#include <cerrno>
#include <sys/acl.h>

static EntryAcl readAcl(acl_t acl)
{
    QList<PosixAclEntry> entries;
    acl_entry_t entry = nullptr;
    for (int id = ACL_FIRST_ENTRY;; id = ACL_NEXT_ENTRY) {
        const int got = ::acl_get_entry(acl, id, &entry);
        if (got == 0)
            break;
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        if (got < 0 || ::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0)
            return { errno, {} };
        PosixAclEntry read;
        switch (tag) {
        case ACL_USER_OBJ:
            read.tag = PosixAclEntry::UserObj;
            break;
        case ACL_USER:
            read.tag = PosixAclEntry::User;
            break;
        case ACL_GROUP_OBJ:
            read.tag = PosixAclEntry::GroupObj;
            break;
        case ACL_GROUP:
            read.tag = PosixAclEntry::Group;
            break;
        case ACL_MASK:
            read.tag = PosixAclEntry::Mask;
            break;
        default:
            read.tag = PosixAclEntry::Other;
            break;
        }
        if (tag == ACL_USER || tag == ACL_GROUP) {
            // uid_t and gid_t alike.
            void *qualifier = ::acl_get_qualifier(entry);
            if (!qualifier)
                return { errno, {} };
            read.id = *static_cast<const uid_t *>(qualifier);
            ::acl_free(qualifier);
        }
        const int write = ::acl_get_perm(permissions, ACL_WRITE);
        if (write < 0)
            return { errno, {} };
        read.write = write == 1;
        entries << read;
    }
    return { 0, posixAclWriters(entries) };
}

EntryAcl readEntryAcl(int descriptor)
{
    acl_t acl = ::acl_get_fd(descriptor);
    // A folder that may only be passed through is open with O_PATH, which
    // reads no attribute: its ACL is read through the descriptor's own entry
    // in /proc, which is that folder whatever happens to its path.
    if (!acl && errno == EBADF) {
        const QByteArray entry = "/proc/self/fd/" + QByteArray::number(descriptor);
        acl = ::acl_get_file(entry.constData(), ACL_TYPE_ACCESS);
    }
    if (!acl)
        return { errno == ENOTSUP ? 0 : errno, {} };
    const EntryAcl read = readAcl(acl);
    ::acl_free(acl);
    return read;
}
