#pragma once

#include "data/packagerecord.h"

#include <QString>

// What start-up learns before any window exists. Written once by
// readStartupState(), read-only afterwards.
struct StartupState
{
    QString offlineManifestPath;
    PackageRecord offlineManifest;
    bool offlinePayloadAvailable = false;
    QString installScriptPath;
    QString upgradeScriptPath;
    QString uninstallScriptPath;
    QString payloadArchivePath;
    QString payloadHash;
    QString builtInEulaText;
    QString builtInNdaText;
    bool installerRecordFound = false;
};

// Looks for the offline payload in the Resources folder, reads the compiled-in
// agreements and tests for the installer record file. Shows nothing: a missing
// or broken payload only leaves the installer without its offline option.
StartupState readStartupState(const QString &resourcesFolder, const QString &installerRecordPath);
