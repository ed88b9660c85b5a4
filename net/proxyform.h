#pragma once

#include <QNetworkProxy>
#include <QString>

// The proxy page's values as typed. Nothing is trimmed: only empty text is missing.
struct ProxyForm
{
    bool enabled = false;
    QString user;
    QString password;
    QString address;
    int port = 80;
    int type = QNetworkProxy::DefaultProxy; // the type list's item data
};

enum class ProxyCheck {
    KeepCurrent, // proxy use is off: whatever is in force stays
    MissingValue, // user name, password or address is empty
    Apply, // install proxyFromForm() for the whole process
};

ProxyCheck checkProxyForm(const ProxyForm &form);

// The description to install. The toolkit turns DefaultProxy ("Autodetect")
// into NoProxy when it is installed as the application proxy.
QNetworkProxy proxyFromForm(const ProxyForm &form);
