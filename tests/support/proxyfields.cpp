/*
 * Looks the widgets up once, at construction; they stay the wizard's, so the pointers are good
 * only as long as it lives.
 */
#include "proxyfields.h"

#include "support/widgets/childwidget.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QWizard>

ProxyFields::ProxyFields(const QWizard &wizard)
    : box(child<QGroupBox>(wizard, "proxyGroupBox"))
    , user(child<QLineEdit>(wizard, "proxyUserEdit"))
    , password(child<QLineEdit>(wizard, "proxyPasswordEdit"))
    , address(child<QLineEdit>(wizard, "proxyAddressEdit"))
    , port(child<QSpinBox>(wizard, "proxyPortSpinBox"))
    , type(child<QComboBox>(wizard, "proxyTypeComboBox"))
{
}

bool ProxyFields::isComplete() const
{
    // One null pointer makes this false, so check it before using the fields.
    return box && user && password && address && port && type;
}
