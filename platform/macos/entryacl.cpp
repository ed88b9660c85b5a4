// The extended ACL of an open entry, through acl_get_fd_np; its entries name
// users and groups by UUID, which the membership service maps to ids.
#include "platform/entryacl.h"

#include <cerrno>
#include <membership.h>
#include <sys/acl.h>
#include <uuid/uuid.h>

static bool hasPermission(acl_permset_t permissions, acl_perm_t permission)
{
    return ::acl_get_perm_np(permissions, permission) == 1;
}

static EntryAcl readAcl(acl_t acl)
{
    QList<ExtendedAclEntry> entries;
    acl_entry_t entry = nullptr;
    // Here acl_get_entry gives 0 for an entry, and -1 past the last.
    for (int id = ACL_FIRST_ENTRY; ::acl_get_entry(acl, id, &entry) == 0; id = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0)
            return { errno, {} };
        ExtendedAclEntry read;
        read.allow = tag == ACL_EXTENDED_ALLOW;
        if (void *qualifier = ::acl_get_qualifier(entry)) {
            id_t owner = 0;
            int type = 0;
            if (::mbr_uuid_to_id(*static_cast<const uuid_t *>(qualifier), &owner, &type) == 0) {
                read.kind = type == ID_TYPE_UID ? AclWriter::User
                    : type == ID_TYPE_GID       ? AclWriter::Group
                                                : AclWriter::Unknown;
                read.id = quint32(owner);
            }
            ::acl_free(qualifier);
        }
        // A folder's add_file and add_subdirectory are write_data and
        // append_data under other names.
        const struct
        {
            acl_perm_t system;
            ExtendedAclEntry::Permission ours;
        } changing[] = {
            { ACL_WRITE_DATA, ExtendedAclEntry::WriteData },
            { ACL_APPEND_DATA, ExtendedAclEntry::AppendData },
            { ACL_DELETE, ExtendedAclEntry::Delete },
            { ACL_DELETE_CHILD, ExtendedAclEntry::DeleteChild },
            { ACL_WRITE_SECURITY, ExtendedAclEntry::WriteSecurity },
            { ACL_CHANGE_OWNER, ExtendedAclEntry::ChangeOwner },
        };
        for (const auto &permission : changing)
            if (hasPermission(permissions, permission.system))
                read.permissions |= permission.ours;
        entries << read;
    }
    return { 0, extendedAclWriters(entries) };
}

EntryAcl readEntryAcl(int descriptor)
{
    acl_t acl = ::acl_get_fd_np(descriptor, ACL_TYPE_EXTENDED);
    // No extended ACL at all is ENOENT here.
    if (!acl)
        return { errno == ENOENT || errno == ENOTSUP ? 0 : errno, {} };
    const EntryAcl read = readAcl(acl);
    ::acl_free(acl);
    return read;
}
