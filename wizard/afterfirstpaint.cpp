/*
 * Delays work until a widget's first paint event: an event filter owned by the widget sees it,
 * queues the work and deletes itself.
 */
#include "afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *widget, std::function<void()> work)
        : QObject(widget)
        , work(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            // deleteLater() acts only later, so a second paint before it would queue the work
            // again, by then moved from.
            watched->removeEventFilter(this);
            // The paint event comes before the painting.
            QTimer::singleShot(0, watched, std::move(work));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work;
};

} // namespace

void runAfterFirstPaint(QWidget *widget, std::function<void()> work)
{
    new FirstPaintWatch(widget, std::move(work));
}
