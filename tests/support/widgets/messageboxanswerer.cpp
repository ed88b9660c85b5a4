/*
 * Looks every 10 ms for an active modal message box, records its title and text, emits answering()
 * and then closes it. The recording comes first, so a slot connected to the signal already finds
 * the box in the lists.
 */
#include "messageboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer)
    : MessageBoxAnswerer(QList<QMessageBox::StandardButton> { answer })
{
}

MessageBoxAnswerer::MessageBoxAnswerer(const QList<QMessageBox::StandardButton> &answers)
    : answers(answers)
{
    connect(&poll, &QTimer::timeout, this, &MessageBoxAnswerer::answerOpenBox);
    poll.start(10);
}

QStringList MessageBoxAnswerer::boxes() const
{
    QStringList result;
    for (int i = 0; i < titles.size(); ++i)
        result.append(titles.at(i) + QStringLiteral(": ") + texts.at(i));
    return result;
}

void MessageBoxAnswerer::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    titles.append(box->windowTitle());
    texts.append(box->text());
    emit answering(box->windowTitle(), box->text());
    if (escape) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    // The order of the answers decides, not that of the buttons: with Yes before Ok, a box that
    // has both gets Yes.
    for (const QMessageBox::StandardButton answer : answers) {
        if (QAbstractButton *button = box->button(answer)) {
            button->click();
            return;
        }
    }
    box->reject();
}
