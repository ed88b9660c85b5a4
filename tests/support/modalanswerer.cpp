/*
 * Looks for an open message box every 10 ms; the timer also fires inside a box's exec(), while the
 * code that opened it is blocked.
 */
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton answer)
    : answer(answer)
{
    connect(&poll, &QTimer::timeout, this, &ModalAnswerer::answerOpenBox);
    poll.start(10);
}

void ModalAnswerer::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    titles.append(box->windowTitle());
    texts.append(box->text());
    if (escape) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    // A box without the chosen button is rejected instead of left open.
    if (QAbstractButton *button = box->button(answer))
        button->click();
    else
        box->reject();
}
