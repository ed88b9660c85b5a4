#pragma once

class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QWizard;

// The proxy page's fields, found by their object names.
struct ProxyFields
{
    explicit ProxyFields(const QWizard &wizard);

    // Whether every field was found.
    bool isComplete() const;

    QGroupBox *box; // checkable: the proxy is used when checked
    QLineEdit *user;
    QLineEdit *password;
    QLineEdit *address;
    QSpinBox *port;
    QComboBox *type;
};
