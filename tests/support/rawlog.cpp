/*
 * Changes a log file in one of three ways, and ticks a monitor until it has read to the end.
 */
#include "rawlog.h"

#include "testfiles.h"

#include <QFile>

#include <cstdio>

bool applyStep(const QString &path, const LogStep &step)
{
    switch (step.kind) {
    case LogStep::Append: {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(step.bytes) == step.bytes.size();
    }
    case LogStep::Rewrite:
        return writeFile(path, step.bytes);
    case LogStep::Replace:
        // rename() puts the finished file in place in one step, so path does not name a
        // half-written one.
        return writeFile(path + QStringLiteral(".new"), step.bytes)
            && ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                        QFile::encodeName(path).constData())
            == 0;
    }
    return false;
}

LogTick tickToEnd(LogMonitor &monitor, bool archiveGone, bool writerGone, int mostTicks)
{
    LogTick tick;
    for (int i = 0; i < mostTicks && !tick.readToEnd; ++i)
        tick = monitor.tick(archiveGone, writerGone);
    // readToEnd is still false here if mostTicks ran out first.
    return tick;
}
