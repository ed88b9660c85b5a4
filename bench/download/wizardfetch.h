#pragma once

#include <QString>

// Child mode: the real installer's wizard, offscreen, walks the online road
// against the repository at baseUrl and stops on reaching the installing page.
// Prints "download_s" (from the downloading page to the installing page),
// "peak_kib" of the whole process and "cpu_s". Exit status 0 when it got there.
int fetchThroughWizard(int &argc, char **argv, const QString &baseUrl);

// Lays out a repository for that walk below the server's document root: the
// agreements, a manifest naming the component, and a link to the component.
bool writeWizardRepository(const QString &documentRoot, const QString &component);
