// Any text as a field of the installation command: the command lines, run by a
// real /bin/sh -c as the privileged script runs them, against a stub that
// writes its arguments down, must hand the field over as the same bytes and run
// nothing else. No argument can hold a zero byte, so those are the only
// difference allowed.
#include "install/installationscript.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        abort();
}

int runShell(const QByteArray &command)
{
    char *argv[]
        = { const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), const_cast<char *>(command.constData()), nullptr };
    char *environment[] = { nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environment) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString out = dir.filePath(QStringLiteral("out"));
    static const QString stub = [] {
        const QString path = dir.filePath(QStringLiteral("install.sh"));
        write(path, "#!/bin/sh\nprintf '%s\\0' \"$1\" \"$2\" > '" + QFile::encodeName(out) + "'\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }();
    const QString field = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    InstallationInputs inputs;
    inputs.installScript = stub;
    inputs.archive = field;
    inputs.hash = field;
    const QByteArray command = installationCommands(inputs).join(QLatin1Char('\n')).toLocal8Bit();
    QFile::remove(out);
    if (const int status = runShell(command); status != 0) {
        fprintf(stderr, "sh status %d\n%s\n", status, command.constData());
        abort();
    }

    QByteArray expected = field.toLocal8Bit();
    expected.replace('\0', QByteArray());
    const QByteArray wanted = QByteArray(expected).append('\0').append(expected).append('\0');
    if (const QByteArray got = readAll(out); got != wanted) {
        fprintf(stderr, "read back %s\nwanted    %s\n", got.toHex().constData(), wanted.toHex().constData());
        abort();
    }
    return 0;
}
