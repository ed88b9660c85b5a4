#include "support/testmain.h"
class T : public QObject { Q_OBJECT };
INSTALLER_TEST_MAIN(T)
#include "tst_startup.moc"
