#pragma once

#include "install/installationscript.h"
#include "install/rootfolder.h"

#include <QString>

// The command handed to the authorisation, for /bin/sh -c. It is the whole
// script, with the SHA-256 and the size of every file the run reads written
// into it, so that nothing that can change after the administrator's consent
// decides what root runs. As root it:
//  1. checks that only root can change the folder's parent and every folder
//     above it (a sticky folder of root's will do above), making the parent
//     the first time;
//  2. makes the run's folder, which fails if anything is there, and the raw log
//     in it, root's, which the installer's user may read (an ACL) but no one
//     else change or replace;
//  3. removes the folders of earlier runs whose keeper has gone (a process is
//     its id with its start time);
//  4. copies each input into the folder without following a link, never more
//     than its size and one byte, and checks the copy's size and SHA-256; any
//     difference ends the log with the abort marker before a payload script
//     has started, written once the copies have gone so that it fits;
//  5. marks the copies checked and runs the payload's scripts from them with
//     umask 022, all their output in the log;
//  6. removes the copies (the archive's is emptied: its disappearance stays
//     the payload's signal) and leaves a keeper that removes the folder once
//     the installer has gone.
// The program itself is privilegedscript.sh; this fills in the values.
struct [[nodiscard]] PrivilegedScript
{
    QString command; // empty when there is none
    // The input that has no SHA-256 or no size to bound its copy by: a run of
    // it could only stop, so there is no command.
    QString undescribedInput;

    explicit operator bool() const { return !command.isEmpty(); }
};
PrivilegedScript privilegedScript(const InstallationInputs &inputs, const RootFolder &folder);
