#pragma once

#include <QByteArray>

// Positioned reads and writes of an open file, retried when interrupted.

// At most `length` bytes from `offset`: fewer at the file's end or on an error.
QByteArray readRange(int fd, qint64 offset, qint64 length);

// All of `size` bytes at `offset`. True when all were written.
[[nodiscard]] bool writeRange(int fd, const char *data, qint64 size, qint64 offset);
