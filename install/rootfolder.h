#pragma once

#include "install/installationscript.h"

#include <QString>

#include <sys/types.h>

// Root's own folder of one run, <parent>/tessaline-run.<letters>. The
// privileged script makes it with a mkdir that fails if anything is there, in a
// parent that only root can write, copies every input of the run into it and
// runs only the copies; it writes the raw log there too. The installer chooses
// the name, so it knows the log's path before the run starts.
//
//   <folder>/                          root's, 0711: anyone may pass, no one else write
//   <folder>/.tessaline_installer.<pid>  the raw log, root's, 0400; its reader may read it (an ACL)
//   <folder>/archive                   the archive's copy; the installer can see it go
//   <folder>/copies/                   root's, 0700: the scripts and the meta data file
//   <folder>/checked                   there once every copy has been checked
//   <folder>/keeper                    "pid starttime" of whatever is to remove the folder
struct RootFolder
{
    // Where every run's folder is made: a folder of root's on the system's disk
    // (an archive's copy may be large), where a file system that can clone files
    // clones those that lie on it already.
    static QString defaultParent();
    // "tessaline-run." and 16 random letters and digits.
    static QString newName();

    RootFolder();

    QString parent;
    QString name;
    uid_t parentOwner = 0; // whom the parent and every folder above it must belong to
    uid_t logReader; // the installer's user, the only one besides root who may read the log
    qint64 installer; // the installer's process id: names the raw log; the folder stays while this process lives

    QString path() const;
    QString rawLogPath() const;
    QString copiesPath() const;
    QString checkedPath() const;
    QString copyPath(RunInput input) const;
};
