#pragma once

#include <QByteArray>

// Bytes that vary along the whole size, so that a piece delivered twice, lost or
// out of place shows; another seed gives other bytes of the same size.
QByteArray pattern(int size, int seed = 0);
