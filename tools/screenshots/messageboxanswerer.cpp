/*
 * Looks every 20 ms for an active modal message box and, once one is visible, records its title
 * and text and answers it.
 */
#include "messageboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

MessageBoxAnswerer::MessageBoxAnswerer()
{
    connect(&poll, &QTimer::timeout, this, &MessageBoxAnswerer::answerOpenBox);
    poll.start(20);
}

void MessageBoxAnswerer::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Recorded before the click, which may end the box's event loop and let its owner destroy it.
    boxes.append(box->windowTitle() + QStringLiteral(": ") + box->text());
    qWarning("Message box \"%s\": %s", qUtf8Printable(box->windowTitle()), qUtf8Printable(box->text()));
    for (const QMessageBox::StandardButton answer : { QMessageBox::Ok, QMessageBox::No }) {
        if (QAbstractButton *button = box->button(answer)) {
            button->click();
            return;
        }
    }
    box->reject();
}
