/*
 * Compares a package type with four characters packed into one number.
 */
#include "packagetype.h"

static constexpr quint32 fourCharacterCode(const char (&code)[5])
{
    // Through quint8 first, or a negative char would spread its sign over the higher bytes. "APPL"
    // gives 0x4150504C.
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8
        | quint32(quint8(code[3]));
}

bool isApplicationPackageType(quint32 packageType)
{
    return packageType == fourCharacterCode("APPL");
}
