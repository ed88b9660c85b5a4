#include "timedapplication.h"

#include "windowpingprobe.h"

#include <QMetaEnum>
#include <QTimer>

#include <utility>

namespace {

// What is known of a delivery before it, since the receiver may go during it.
struct Receiver
{
    explicit Receiver(const QObject *receiver, const QEvent *event)
        : className(receiver->metaObject()->className())
        , parentClassName(receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr)
        , name(receiver->objectName())
        , isTimer(qobject_cast<const QTimer *>(receiver))
        , type(event->type())
    {
    }

    // A timer is known by whom it belongs to; one without a parent is a member.
    QString description() const
    {
        const QMetaEnum types = QEvent::staticMetaObject.enumerator(QEvent::staticMetaObject.indexOfEnumerator("Type"));
        QString what = QLatin1String(types.valueToKey(type)) + QStringLiteral(" to ") + QLatin1String(className);
        if (!name.isEmpty())
            what += QStringLiteral(" \"%1\"").arg(name);
        if (isTimer)
            what += parentClassName ? QStringLiteral(" of ") + QLatin1String(parentClassName)
                                    : QStringLiteral(" without parent");
        return what;
    }

    const char *className;
    const char *parentClassName;
    QString name;
    bool isTimer;
    QEvent::Type type;
};

} // namespace

TimedApplication::TimedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

void TimedApplication::noteDeliveriesOver(double threshold)
{
    thresholdMs = threshold;
}

QList<TimedApplication::Delivery> TimedApplication::takeDeliveries()
{
    return std::exchange(deliveries, {});
}

bool TimedApplication::notify(QObject *receiver, QEvent *event)
{
    // Only the outermost delivery is a turn of the loop.
    if (thresholdMs < 0 || depth > 0)
        return QApplication::notify(receiver, event);
    const Receiver what(receiver, event);
    ++depth;
    const double start = monotonicMs();
    const bool result = QApplication::notify(receiver, event);
    const double duration = monotonicMs() - start;
    --depth;
    if (duration > thresholdMs)
        deliveries.append({ start, duration, what.description() });
    return result;
}
