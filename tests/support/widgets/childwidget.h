#pragma once

#include <QLatin1String>
#include <QObject>

// The parent's descendant of type T with the object name, or null.
template <typename T> T *child(const QObject &parent, const char *name)
{
    return parent.findChild<T *>(QLatin1String(name));
}
