/*
 * Drives the wizard with simulated clicks and keys and saves its window as PNG pictures. walk()
 * waits for the page to change and hands each page to walkPage(), which takes the picture and
 * presses what leads on. Signals from the wizard run alongside, inside the event loop of those
 * waits: they record the pages entered in visits and picture the pages that pass by themselves.
 * Steps of the walk throw WalkFailure, whereas trouble met in a signal handler is stored and
 * turned into a failure by the next waitFor() or press().
 */
#include "pagewalker.h"

#include "screenshotsystemactions.h"
#include "support/widgets/childwidget.h"
#include "support/widgets/messageboxanswerer.h"
#include "wizard/installerwizard.h"
#include "wizard/pageid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// Loopback downloads take milliseconds; these only bound a wait that hangs.
const int pageTimeoutMs = 30000;
// The run starts 3 s after its page is entered; pkexec and the sample scripts add little.
const int runTimeoutMs = 120000;

// Thrown by the steps under walk() and caught there. The slots must not throw it, since Qt does
// not support exceptions passing through its event loop; that is why take() stores its problems
// instead.
struct WalkFailure
{
    QString message;
};

// The name goes into both picture file names and messages, so changing one renames the picture. An
// id not listed, say 42, becomes "page42".
QString pageName(int id)
{
    switch (id) {
    case WelcomePage:
        return QStringLiteral("welcome");
    case SourcePage:
        return QStringLiteral("source");
    case ProxyPage:
        return QStringLiteral("proxy");
    case PreparingPage:
        return QStringLiteral("preparing");
    case EulaPage:
        return QStringLiteral("eula");
    case NdaPage:
        return QStringLiteral("nda");
    case PreparingSelectionPage:
        return QStringLiteral("preparing-selection");
    case SelectVersionPage:
        return QStringLiteral("version");
    case DownloadingPage:
        return QStringLiteral("downloading");
    case InstallingPage:
        return QStringLiteral("installing");
    case FinishedPage:
        return QStringLiteral("finished");
    default:
        return QStringLiteral("page%1").arg(id);
    }
}

// Pages the wizard leaves by itself as soon as its downloads arrive.
bool leavesByItself(int id)
{
    return id == PreparingPage || id == PreparingSelectionPage || id == DownloadingPage;
}

} // namespace

PageWalker::PageWalker(InstallerWizard &wizard, Road road, const QString &folder, const MessageBoxAnswerer &boxes,
                       const ScreenshotSystemActions &actions)
    : wizard(wizard)
    , road(road)
    , folder(folder)
    , boxes(boxes)
    , actions(actions)
{
    // Connected before walk() shows the wizard, so that the pages entered from then on are counted
    // in visits, on which the picture numbers rest.
    connect(&wizard, &QWizard::currentIdChanged, this, &PageWalker::pageEntered);
    connect(&wizard, &InstallerWizard::quitRequested, this, [this] { quitRequested = true; });
    // Without the progress bar the walk still works; the downloading page then keeps the picture
    // taken on entry.
    if (auto *bytes = child<QProgressBar>(wizard, "byteProgressBar"))
        connect(bytes, &QProgressBar::valueChanged, this, &PageWalker::downloadProgressed);
}

QString PageWalker::walk()
{
    try {
        wizard.show();
        if (!QTest::qWaitForWindowExposed(&wizard, pageTimeoutMs))
            throw WalkFailure { QStringLiteral("the wizard window was not shown on the display") };
        // No page has the id -1, so the first wait ends as soon as the wizard has a current page.
        int left = -1;
        while (left != FinishedPage) {
            // Holds at once when the last press has already switched the page. Otherwise it gives
            // the wizard time to move on, and keeps one page from being walked twice in a row.
            waitFor([&] { return wizard.currentId() != left; }, pageTimeoutMs,
                    QStringLiteral("the wizard to leave it"));
            left = wizard.currentId();
            walkPage(left);
        }
    } catch (const WalkFailure &failure) {
        // This picture has no page number and is not added to saved, so it is not listed among the
        // pictures of the road.
        const QString path = QDir(folder).filePath(
            (road == Online ? QStringLiteral("online") : QStringLiteral("offline")) + QStringLiteral("-failure.png"));
        wizard.grab().save(path);
        return failure.message + QStringLiteral(" (the window as it was: ") + path + QLatin1Char(')');
    }
    // Done only after a complete walk, when visits is final: a page counts as missed when no
    // picture was saved under the number of its last visit.
    for (int id : qAsConst(visits)) {
        if (!saved.contains(picturePath(id)))
            missed.append(pageName(id));
    }
    return QString();
}

void PageWalker::pageEntered(int id)
{
    // QWizard reports -1 when it has no current page, which is no visit.
    if (id < 0)
        return;
    // Must come before take(), whose file name is numbered by the page's place in visits; a page
    // not yet listed would get the number 00.
    visits.append(id);
    currentPage = id;
    // Taken now, inside the switch, since the next event may already carry
    // the download that moves the wizard on.
    if (leavesByItself(id))
        take(id);
}

void PageWalker::downloadProgressed()
{
    // The entry picture shows no progress yet; one after the first reported
    // bytes is more telling. Taken after the whole progress update is shown.
    if (downloadTaken || wizard.currentId() != DownloadingPage)
        return;
    // Several progress signals may queue this before the first one runs, and the wizard may have
    // moved on meanwhile, so both conditions are tested again.
    QTimer::singleShot(0, this, [this] {
        if (!downloadTaken && wizard.currentId() == DownloadingPage) {
            downloadTaken = true;
            // Has the same file name as the picture taken on entry and so replaces it.
            take(DownloadingPage);
        }
    });
}

// Does what one page needs and returns without waiting for the next page, except on pages that
// move on by themselves and on the last one. Pictures are taken before the press that leaves the
// page, because take() grabs whatever the window shows at that moment.
void PageWalker::walkPage(int id)
{
    switch (id) {
    case WelcomePage:
    case ProxyPage:
        take(id);
        pressForward();
        break;
    case SourcePage:
        take(id);
        press(child<QPushButton>(wizard, road == Online ? "onlineInstallButton" : "offlineInstallButton"),
              road == Online ? QStringLiteral("Install using the Internet")
                             : QStringLiteral("Install using this installer"));
        break;
    case PreparingPage:
        // The picture was already taken in pageEntered(); only the wait is left here.
        waitFor([&] { return wizard.currentId() != id; }, pageTimeoutMs, QStringLiteral("the agreements"));
        break;
    case EulaPage:
    case NdaPage: {
        const bool eula = id == EulaPage;
        auto *view = eula ? child<QTextEdit>(wizard, "eulaView") : child<QTextEdit>(wizard, "ndaView");
        if (!view || view->toPlainText().trimmed().isEmpty())
            throw WalkFailure { pageName(id) + QStringLiteral(" page: the agreement's text is empty") };
        // Before the picture, so that it shows the box checked.
        check(eula ? "eulaAgreeCheckBox" : "ndaAgreeCheckBox");
        take(id);
        pressForward();
        break;
    }
    case PreparingSelectionPage:
        waitFor([&] { return wizard.currentId() != id; }, pageTimeoutMs,
                QStringLiteral("the repository's package list"));
        break;
    case SelectVersionPage:
        // Offline the build that the page has preselected is kept.
        if (road == Online)
            chooseStableBuild();
        take(id);
        pressForward();
        break;
    case DownloadingPage:
        waitFor([&] { return wizard.currentId() != id; }, pageTimeoutMs,
                QStringLiteral("the package's components to download"));
        break;
    case InstallingPage: {
        // Online, the page as it looks while the run goes on; offline, the
        // ended run with its log.
        if (road == Online)
            take(id);
        waitFor([&] { return wizard.currentPage()->isComplete(); }, runTimeoutMs,
                QStringLiteral("the installation run to end"));
        // The page being complete only means that the run has ended; the exact result text tells
        // whether it succeeded. Otherwise the log goes into the failure message.
        auto *result = child<QLabel>(wizard, "installationResultLabel");
        auto *log = child<QTextEdit>(wizard, "installationLogView");
        if (!result || !log || result->text() != QLatin1String("Installation completed"))
            throw WalkFailure { QStringLiteral("installing page: the run did not complete: ")
                                + (result ? result->text() : QString()) + QLatin1Char('\n')
                                + (log ? log->toPlainText() : QString()) };
        if (road == Offline) {
            press(child<QPushButton>(wizard, "showHideDetailsButton"), QStringLiteral("Show / hide details"));
            // The click only asks for the log, so the picture waits until it is visible and has
            // text.
            waitFor([&] { return log->isVisible() && !log->toPlainText().trimmed().isEmpty(); }, pageTimeoutMs,
                    QStringLiteral("the log to show"));
            take(id);
        }
        pressForward();
        break;
    }
    case FinishedPage:
        take(id);
        press(wizard.button(QWizard::FinishButton), wizard.buttonText(QWizard::FinishButton));
        waitFor([&] { return !wizard.isVisible(); }, pageTimeoutMs, QStringLiteral("the window to close"));
        // Looked at only after the window has closed, when the press has taken effect. Both no
        // request and a repeated one fail the walk.
        if (actions.restartRequests != 1)
            throw WalkFailure { QStringLiteral("finished page: Done with the restart box checked asked %1 times "
                                               "for a restart instead of once")
                                    .arg(actions.restartRequests) };
        break;
    default:
        throw WalkFailure {
            QStringLiteral("the wizard showed the %1 page, which this road does not have").arg(pageName(id))
        };
    }
}

// Gathers what went wrong outside the walk's own steps; empty when nothing did. A failed save or a
// request to quit is never cleared, so it ends the walk at the next check.
QString PageWalker::problem() const
{
    QStringList found = saveProblems;
    if (!boxes.titles.isEmpty())
        found.append(QStringLiteral("a message box came up: ") + boxes.boxes().join(QStringLiteral("; ")));
    if (quitRequested)
        found.append(QStringLiteral("the installer asked to quit"));
    return found.join(QStringLiteral("; "));
}

// Runs the event loop until the condition holds, a problem turns up or the time is over. A problem
// ends the wait early and is reported even if the condition was met too, so that it is not hidden
// behind a timeout it caused.
void PageWalker::waitFor(const std::function<bool()> &condition, int timeoutMs, const QString &what)
{
    const bool met = QTest::qWaitFor([&] { return !problem().isEmpty() || condition(); }, timeoutMs);
    if (const QString found = problem(); !found.isEmpty())
        throw WalkFailure { pageName(currentPage) + QStringLiteral(" page: ") + found };
    if (!met)
        throw WalkFailure { QStringLiteral("%1 page: timed out after %2 s waiting for %3")
                                .arg(pageName(currentPage))
                                .arg(timeoutMs / 1000)
                                .arg(what) };
}

// A missing or hidden button fails at once, but a disabled one is given up to runTimeoutMs to
// become enabled.
void PageWalker::press(QAbstractButton *button, const QString &what)
{
    if (!button || !button->isVisible())
        throw WalkFailure { pageName(currentPage) + QStringLiteral(" page: no \"") + what
                            + QStringLiteral("\" button") };
    waitFor([&] { return button->isEnabled(); }, runTimeoutMs,
            QLatin1Char('"') + what + QStringLiteral("\" to be enabled"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The click is handled before mouseClick() returns, including a message box that runs its own
    // event loop, so trouble it caused can be named together with the button.
    if (const QString found = problem(); !found.isEmpty())
        throw WalkFailure { pageName(currentPage) + QStringLiteral(" page, after \"") + what + QStringLiteral("\": ")
                            + found };
}

void PageWalker::pressForward()
{
    // The first visible button in this order is pressed, whichever of the three the page uses to
    // lead on.
    for (const QWizard::WizardButton which : { QWizard::CommitButton, QWizard::NextButton, QWizard::FinishButton }) {
        QAbstractButton *button = wizard.button(which);
        if (button->isVisible()) {
            press(button, wizard.buttonText(which));
            return;
        }
    }
    throw WalkFailure { pageName(currentPage) + QStringLiteral(" page: no button leads on") };
}

void PageWalker::check(const char *checkBoxName)
{
    auto *box = child<QCheckBox>(wizard, checkBoxName);
    if (!box || !box->isVisible())
        throw WalkFailure { pageName(currentPage) + QStringLiteral(" page: no \"I agree\" box") };
    // A click in the middle of a box stretched across the page misses its text.
    QStyleOptionButton option;
    // initFrom() fills in the size and state but not the text, on which the width of the clickable
    // area depends.
    option.initFrom(box);
    option.text = box->text();
    const QRect target = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, target.center());
    if (!box->isChecked())
        throw WalkFailure { pageName(currentPage) + QStringLiteral(" page: \"I agree\" did not take the click") };
}

void PageWalker::chooseStableBuild()
{
    auto *versions = child<QComboBox>(wizard, "versionComboBox");
    // A missing combo box and a list without a stable build both give -1 and end in the same
    // failure.
    const int stable = versions ? versions->findText(QStringLiteral("(stable)"), Qt::MatchContains) : -1;
    if (stable < 0)
        throw WalkFailure { QStringLiteral("version page: the repository offers no stable build") };
    versions->setFocus();
    // Each key press should move one entry: from index 0 to a stable build at 3 takes three times
    // Down. The limit of count() steps ends the loop if the keys have no effect, and the test
    // after it reports that.
    for (int step = 0; step < versions->count() && versions->currentIndex() != stable; ++step)
        QTest::keyClick(versions, versions->currentIndex() < stable ? Qt::Key_Down : Qt::Key_Up);
    if (versions->currentIndex() != stable)
        throw WalkFailure { QStringLiteral("version page: the arrow keys do not reach the stable build") };
}

QString PageWalker::picturePath(int id) const
{
    const QString road = this->road == Online ? QStringLiteral("online") : QStringLiteral("offline");
    // The number is the place of the page's last visit, counted from 1. With welcome and source
    // entered, the source page online gives "online-02-source.png". Entering a page again gives it
    // a new number.
    const int number = int(visits.lastIndexOf(id)) + 1;
    return QDir(folder).filePath(QStringLiteral("%1-%2-").arg(road).arg(number, 2, 10, QLatin1Char('0')) + pageName(id)
                                 + QStringLiteral(".png"));
}

void PageWalker::take(int id)
{
    // The format has no alpha channel, so the saved picture is fully opaque.
    const QImage picture = wizard.grab().toImage().convertToFormat(QImage::Format_RGB888);
    const QString path = picturePath(id);
    QImageWriter writer(path, "png");
    writer.setQuality(0); // the strongest compression: only the file's size changes
    if (!writer.write(picture)) {
        // Stored, not thrown, because take() also runs from the slots; the next waitFor() raises
        // it.
        saveProblems.append(QStringLiteral("cannot save %1: %2").arg(path, writer.errorString()));
        return;
    }
    // A second picture of the same visit overwrites the file, so its path is listed once.
    if (!saved.contains(path))
        saved.append(path);
}
