#pragma once

#include <QApplication>
#include <QList>

// An application that, when asked, notes every event whose delivery held the
// event loop longer than a threshold: what a late ping waited behind.
class TimedApplication : public QApplication
{
public:
    struct Delivery
    {
        double startMs = 0; // on monotonicMs()'s clock
        double durationMs = 0;
        QString what; // the event and who received it
    };

    TimedApplication(int &argc, char **argv);

    // From now on, notes deliveries longer than thresholdMs; off when negative.
    void noteDeliveriesOver(double thresholdMs);
    QList<Delivery> takeDeliveries();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    double thresholdMs = -1;
    int depth = 0;
    QList<Delivery> deliveries;
};
