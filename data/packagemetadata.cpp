/*
 * Turns a package record into indented JSON bytes, encoded as UTF-8.
 */
#include "packagemetadata.h"

#include <QJsonDocument>

QByteArray packageMetaDataText(const PackageRecord &record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}
