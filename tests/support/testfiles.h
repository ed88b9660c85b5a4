#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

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

// Everything below a folder as it stands, links not followed: relative path to
// the entry's kind and mode, with a file's SHA-256 and a link's target. Two
// snapshots compare equal when nothing below was added, removed or changed.
QMap<QString, QString> treeSnapshot(const QString &folder);
