#pragma once

#include "app/startupstate.h"
#include "testpayload.h"

#include <QJsonObject>
#include <QTemporaryDir>

class TestRepository;
struct TestSigningKey;

// A temporary folder holding a bundle-like folder with the test payload; the
// payload's scripts act only inside it.
struct TestBundle
{
    QTemporaryDir folder;
    TestPayload payload { folder.path() };

    QString path(const QString &name) const { return folder.filePath(name); }
    QString resources(const QString &name = QString()) const;
    // Writes the payload into the Resources folder; returns what failed.
    QString write(const QStringList &scripts, TestPayload::Ending ending = TestPayload::Finishes) const;
    // What the installer reads at start-up from this bundle; the installer
    // record exists when the product is installed already.
    StartupState startup(bool existingInstallation = false) const;
    // Serves the payload's archive and scripts as one build of the repository,
    // signed with the key when one is given; returns the record the manifest
    // holds, or an empty one when the archive could not be made.
    QJsonObject publish(TestRepository &repository, const TestSigningKey *key = nullptr,
                        TestPayload::Ending ending = TestPayload::Finishes) const;

    static const QStringList allScripts;
};

// An installer without offline payload; an installer record makes the wizard
// ask "Erase existing files" first.
StartupState onlineStartup(bool existingInstallation = false);

// The texts a run's pages end with.
namespace RunTexts {
extern const QString complete;
extern const QString aborted;
extern const QString installed; // the log of install.sh that unpacked the archive
} // namespace RunTexts

// /tmp/installer.log as the run left it, without surrounding blanks.
QString runLogCopy();
