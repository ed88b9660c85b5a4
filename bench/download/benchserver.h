#pragma once

#include <QProcess>
#include <QString>

// nginx from the distribution serving one folder on 127.0.0.1 and a free
// port, as a single foreground process that the benchmark stops.
class BenchServer
{
public:
    explicit BenchServer(const QString &workFolder);
    ~BenchServer();

    bool start(const QString &documentRoot);
    quint16 port() const { return listenPort; }
    QString errorText() const { return error; }

private:
    QString folder;
    QProcess process;
    quint16 listenPort = 0;
    QString error;
};
