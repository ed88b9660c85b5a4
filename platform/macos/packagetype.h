#pragma once

#include <QtGlobal>

// Whether a bundle's package type, as Core Foundation gives it, is 'APPL':
// the four characters packed into 32 bits, the first in the highest byte.
bool isApplicationPackageType(quint32 packageType);
