#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real proxy from the distribution, started by a test and stopped with it,
// listening on 127.0.0.1 and a free port, asking for a user name and password.
//
// The toolkit sends requests for "localhost" and loopback addresses past any
// proxy, so proxied requests name proxiedHostName instead. The proxy runs in
// a mount namespace of its own whose /etc/hosts maps that name to 127.0.0.1:
// the name resolves for the proxy alone, and the proxy connects from an
// address of its own (outgoingAddress), so the test server can tell that a
// request came through it. All traffic stays on loopback.
class ProxyService
{
public:
    enum Kind {
        Tinyproxy, // HTTP
        Microsocks, // SOCKS 5
    };

    ProxyService(Kind kind, const QString &user, const QString &password);
    ~ProxyService();

    // Starts the proxy and waits until it accepts connections; on failure
    // errorText() says why.
    bool start();
    void stop();

    quint16 port() const { return listenPort; }
    QHostAddress outgoingAddress() const;
    QString errorText() const { return error; }
    // What the proxy logged so far (tinyproxy logs each request).
    QString logText() const;

    static QString proxiedHostName() { return QStringLiteral("repo.tessaline.test"); }

private:
    bool writeFiles();

    Kind kind;
    QString user;
    QString password;
    QTemporaryDir folder;
    QProcess process;
    quint16 listenPort = 0;
    QString error;
};
