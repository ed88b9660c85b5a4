/*
 * Judges the proxy values as typed and turns them into a QNetworkProxy; the conversion checks
 * nothing itself, so call it after checkProxyForm has answered Apply.
 */
#include "proxyform.h"

ProxyCheck checkProxyForm(const ProxyForm &form)
{
    // Tested first, so empty fields do not matter while the proxy is off.
    if (!form.enabled)
        return ProxyCheck::KeepCurrent;
    if (form.user.isEmpty() || form.password.isEmpty() || form.address.isEmpty())
        return ProxyCheck::MissingValue;
    return ProxyCheck::Apply;
}

QNetworkProxy proxyFromForm(const ProxyForm &form)
{
    QNetworkProxy proxy;
    proxy.setType(QNetworkProxy::ProxyType(form.type));
    proxy.setHostName(form.address);
    proxy.setPort(quint16(form.port));
    proxy.setUser(form.user);
    proxy.setPassword(form.password);
    return proxy;
}
