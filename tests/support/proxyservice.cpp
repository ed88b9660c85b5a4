/*
 * Prepares a temporary folder with a hosts file, and a configuration for tinyproxy, then runs the
 * proxy as a child process that sees that hosts file as /etc/hosts. start() picks the port first,
 * since the configuration and the command line name it, and returns once a probe connects, the
 * process has ended or 10 s have passed. The destructor stops the process before the folder it
 * uses is removed.
 */
#include "proxyservice.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

ProxyService::ProxyService(Kind kind, const QString &user, const QString &password)
    : kind(kind)
    , user(user)
    , password(password)
{
    // Merged so that start() can put the proxy's error output into errorText() with one read.
    process.setProcessChannelMode(QProcess::MergedChannels);
}

ProxyService::~ProxyService()
{
    stop();
}

QHostAddress ProxyService::outgoingAddress() const
{
    return QHostAddress(kind == Tinyproxy ? QStringLiteral("127.0.0.3") : QStringLiteral("127.0.0.2"));
}

static quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the probe closes on return and leaves the port to the proxy.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool ProxyService::writeFiles()
{
    QFile systemHosts(QStringLiteral("/etc/hosts"));
    QFile hosts(folder.filePath(QStringLiteral("hosts")));
    if (!systemHosts.open(QIODevice::ReadOnly) || !hosts.open(QIODevice::WriteOnly))
        return false;
    // The leading newline keeps the entry apart from a last line that does not end in one.
    const QByteArray entry = "\n127.0.0.1 " + proxiedHostName().toLatin1() + '\n';
    // flush() brings out write errors that buffering would otherwise hide from this check.
    if (hosts.write(systemHosts.readAll() + entry) < 0 || !hosts.flush())
        return false;
    if (kind != Tinyproxy)
        return true;

    QFile config(folder.filePath(QStringLiteral("tinyproxy.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The four strings go in with one arg() call, so a "%5" inside the user name is not taken for
    // a placeholder.
    const QString text
        = QStringLiteral("Port %1\nListen 127.0.0.1\nBind %2\nTimeout 30\nLogFile \"%3\"\n"
                         "LogLevel Info\nMaxClients 20\nBasicAuth %4 %5\nDisableViaHeader Yes\n")
              .arg(listenPort)
              .arg(outgoingAddress().toString(), folder.filePath(QStringLiteral("tinyproxy.log")), user, password);
    return config.write(text.toUtf8()) > 0 && config.flush();
}

bool ProxyService::start()
{
    listenPort = freeLoopbackPort();
    if (!folder.isValid() || listenPort == 0 || !writeFiles()) {
        error = QStringLiteral("cannot prepare the proxy's files or port");
        return false;
    }
    // These words follow the hosts path after the shell's script: the path becomes $0 and the
    // command "$@", so neither needs quoting for the shell.
    QStringList command;
    if (kind == Tinyproxy) {
        command = QStringList { QStringLiteral("tinyproxy"), QStringLiteral("-d"), QStringLiteral("-c"),
                                folder.filePath(QStringLiteral("tinyproxy.conf")) };
    } else {
        command = QStringList { QStringLiteral("microsocks"),
                                QStringLiteral("-i"),
                                QStringLiteral("127.0.0.1"),
                                QStringLiteral("-p"),
                                QString::number(listenPort),
                                QStringLiteral("-b"),
                                outgoingAddress().toString(),
                                QStringLiteral("-u"),
                                user,
                                QStringLiteral("-P"),
                                password };
    }
    // The shell replaces itself with the proxy, so the process is the proxy.
    process.start(QStringLiteral("unshare"),
                  QStringList { QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("sh"),
                                QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""),
                                folder.filePath(QStringLiteral("hosts")) }
                      + command);
    const bool listening = QTest::qWaitFor(
        [this] {
            // An ended process stops the wait early; the check after the wait tells it from a
            // listening proxy.
            if (process.state() == QProcess::NotRunning)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, listenPort);
            return probe.waitForConnected(100);
        },
        10000);
    if (!listening || process.state() == QProcess::NotRunning) {
        error = QStringLiteral("%1 did not start: %2").arg(command.first(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

void ProxyService::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Empty for Microsocks, which is given no log file.
QString ProxyService::logText() const
{
    QFile log(folder.filePath(QStringLiteral("tinyproxy.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
