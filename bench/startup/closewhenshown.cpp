// Preloaded into a program under measurement: once its wizard has painted its
// window for the first time, the time is noted and the wizard is closed the way
// a user closes it, so that the program ends as it would in use. Nothing in the
// program itself changes.
//
// With STARTUP_PAINT_FILE set, the moment the first paint was done
// (CLOCK_MONOTONIC, in nanoseconds) is written to that file.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWizard>

#include <ctime>

namespace {

void notePaintTime()
{
    const QByteArray path = qgetenv("STARTUP_PAINT_FILE");
    if (path.isEmpty())
        return;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
}

class CloseWhenShown : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !closing) {
            if (auto *wizard = qobject_cast<QWizard *>(watched)) {
                closing = true;
                // The paint event comes before the painting: the turn after it
                // sees the window painted.
                QTimer::singleShot(0, wizard, [wizard] {
                    notePaintTime();
                    wizard->close();
                });
            }
        }
        return false;
    }

private:
    bool closing = false;
};

void install()
{
    // The application owns it, so that it goes with the application.
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new CloseWhenShown(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
