#pragma once

#include "data/packagerecord.h"

#include <QByteArray>

// The chosen record as the installation script receives it: one JSON object
// holding every key of the record, in the indented text form.
QByteArray packageMetaDataText(const PackageRecord &record);
