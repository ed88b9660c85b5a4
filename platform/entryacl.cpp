/*
 * Reduces the entries of an ACL to the users and groups it lets write, with one filter for each of
 * two ACL models. Both keep the entries' order and any repeats, and leave the name empty.
 */
#include "entryacl.h"

#include <algorithm>

QList<AclWriter> posixAclWriters(const QList<PosixAclEntry> &entries)
{
    // Without a mask there are no named entries either.
    const auto mask = std::find_if(entries.cbegin(), entries.cend(),
                                   [](const PosixAclEntry &entry) { return entry.tag == PosixAclEntry::Mask; });
    // The mask caps every named entry: user 1000 with write under a mask without it gives an empty
    // list.
    if (mask != entries.cend() && !mask->write)
        return {};
    QList<AclWriter> writers;
    for (const PosixAclEntry &entry : entries) {
        if (!entry.write)
            continue;
        if (entry.tag == PosixAclEntry::User)
            writers << AclWriter { AclWriter::User, entry.id, QByteArray() };
        else if (entry.tag == PosixAclEntry::Group)
            writers << AclWriter { AclWriter::Group, entry.id, QByteArray() };
    }
    return writers;
}

QList<AclWriter> extendedAclWriters(const QList<ExtendedAclEntry> &entries)
{
    QList<AclWriter> writers;
    // An Unknown kind is passed on, so a writer that could not be mapped still counts.
    for (const ExtendedAclEntry &entry : entries)
        if (entry.allow && entry.permissions != 0)
            writers << AclWriter { entry.kind, entry.id, QByteArray() };
    return writers;
}
