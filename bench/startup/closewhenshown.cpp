// Preloaded into a program under measurement: once its wizard has painted its
// window for the first time, the wizard is closed the way a user closes it, so that the
// program ends as it would in use. Nothing in the program itself changes.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWizard>

namespace {

class CloseWhenShown : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !closing) {
            if (auto *wizard = qobject_cast<QWizard *>(watched)) {
                closing = true;
                QTimer::singleShot(0, wizard, [wizard] { wizard->close(); });
            }
        }
        return false;
    }

private:
    bool closing = false;
};

void install()
{
    QCoreApplication::instance()->installEventFilter(new CloseWhenShown);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
