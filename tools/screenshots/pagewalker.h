#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class InstallerWizard;
class MessageBoxAnswerer;
class QAbstractButton;
class ScreenshotSystemActions;

// Takes one road through a shown wizard from the welcome page to Done, pressing
// what a user would press, and saves a picture of the wizard window for every
// page as <folder>/<road>-<nn>-<page>.png, nn counting the pages of the road.
// Pages that the wizard leaves by itself are taken when it enters them.
class PageWalker : public QObject
{
    Q_OBJECT

public:
    enum Road { Online, Offline };

    PageWalker(InstallerWizard &wizard, Road road, const QString &folder, const MessageBoxAnswerer &boxes,
               const ScreenshotSystemActions &actions);

    // Empty when the road was walked to the end, otherwise what went wrong.
    QString walk();

    QStringList saved; // paths of the pictures, in the order taken
    QStringList missed; // pages the wizard left before they could be taken

private:
    void pageEntered(int id);
    void downloadProgressed();

    void walkPage(int id);
    void waitFor(const std::function<bool()> &condition, int timeoutMs, const QString &what);
    void press(QAbstractButton *button, const QString &what);
    void pressForward();
    void check(const char *checkBoxName);
    void chooseStableBuild();
    void take(int id);
    QString picturePath(int id) const;
    QString problem() const;

    InstallerWizard &wizard;
    const Road road;
    const QString folder;
    const MessageBoxAnswerer &boxes;
    const ScreenshotSystemActions &actions;
    QList<int> visits;
    QStringList saveProblems;
    bool quitRequested = false;
    bool downloadTaken = false;
    int currentPage = -1;
};
