#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A whole file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Replaces a file's content; true when every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes);

// The permission bits of what is at `path` (of a link itself, not followed);
// mode_t(-1) when there is nothing.
mode_t fileMode(const QString &path);

// A path for a /bin/sh command line of the tests': between single quotes, each
// single quote inside written as '\''.
QString shellQuoted(const QString &path);

// Every entry below `folder`, links not followed, one line each in name order:
// its path from the folder, its kind and mode, and a file's SHA-256 or a
// link's target. Equal before and after a refusal: nothing was changed.
QStringList treeState(const QString &folder);

// Adds an entry to the ACL of what is at `path` with setfacl ("u:65534:rw");
// empty when it did, or what setfacl said.
QString addAclEntry(const QString &path, const QString &entry);
