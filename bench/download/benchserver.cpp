/*
 * Runs nginx as a child process from a configuration written into the work folder. Starting picks
 * a port, writes the file, launches nginx and then tries to connect until something answers there.
 * The port can be read once start() has succeeded, the error text once it has failed.
 */
#include "benchserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

BenchServer::BenchServer(const QString &workFolder)
    : folder(workFolder)
{
    // Error output joins standard output, so that readAll() in start() returns nginx's complaints
    // as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
}

BenchServer::~BenchServer()
{
    if (process.state() != QProcess::NotRunning) {
        // Asks nginx to end and kills it if it still runs after five seconds; the last wait
        // collects the killed process.
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
}

bool BenchServer::start(const QString &documentRoot)
{
    {
        // Port 0 lets the system choose a free one; the probe closes at the end of this block,
        // which leaves the port for nginx to listen on.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            error = QStringLiteral("no free port");
            return false;
        }
        listenPort = probe.serverPort();
    }
    // Without a daemon or a master, nginx stays the one process that QProcess started, so
    // terminate() reaches it.
    const QString config = QStringLiteral("daemon off;\nmaster_process off;\nworker_processes 1;\nuser root;\n"
                                          "pid %1/nginx.pid;\nerror_log %1/error.log;\n"
                                          "events { worker_connections 64; }\n"
                                          "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                                          "  default_type application/octet-stream;\n"
                                          "  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
                                          "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n"
                                          "  scgi_temp_path %1/scgi;\n"
                                          "  server {\n    listen 127.0.0.1:%2;\n    root %3;\n  }\n}\n")
                               .arg(folder)
                               .arg(listenPort)
                               .arg(documentRoot);
    QFile file(folder + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0 || !file.flush()) {
        error = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
    file.close();
    process.start(QStringLiteral("nginx"), { QStringLiteral("-p"), folder, QStringLiteral("-c"), file.fileName() });
    QElapsedTimer waited;
    waited.start();
    // Tries again for up to ten seconds, since nginx needs a moment before it listens.
    while (waited.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, listenPort);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(20);
    }
    error = QStringLiteral("nginx did not start: ") + QString::fromLocal8Bit(process.readAll());
    return false;
}
