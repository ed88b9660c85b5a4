/*
 * Turns raw text and bytes into the fixed forms a repository layout uses: checked path segments,
 * folder names, weights and manifest records. The functions keep no state and open no files, so
 * equal input gives equal output. Records are cut to the known keys both on reading and on
 * writing, so one changed in between still ends up with those keys alone.
 */
#include "layoutrules.h"

#include "data/packagerecord.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// QChar's own letter test would also take letters such as 'é', which must stay out of the names
// built and checked here.
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QJsonObject knownKeysOnly(const QJsonObject &record)
{
    QJsonObject kept;
    for (const char *key : layoutRecordKeys) {
        const auto value = record.constFind(QLatin1String(key));
        if (value != record.constEnd())
            kept.insert(QLatin1String(key), value.value());
    }
    return kept;
}

// Room for the name in a folder name; the digest keeps cut names apart.
constexpr int readableFolderLength = 48;

} // namespace

bool isSafePathSegment(const QString &text)
{
    if (text.isEmpty() || !isAsciiLetterOrDigit(text.front()))
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return isAsciiLetterOrDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('+')
            || c == QLatin1Char('-');
    });
}

QString buildFolderName(const QString &name)
{
    QString readable;
    for (const QChar c : name.toLower()) {
        if (isAsciiLetterOrDigit(c))
            readable.append(c);
        else if (!readable.isEmpty() && !readable.endsWith(QLatin1Char('-')))
            readable.append(QLatin1Char('-'));
    }
    // The cut can leave a '-' at the end, so the trim has to follow it. "Foo  Bar!" reaches this
    // point as "foo-bar-" and leaves the loop as "foo-bar".
    readable.truncate(readableFolderLength);
    while (readable.endsWith(QLatin1Char('-')))
        readable.chop(1);
    // Hashes the name as given, not its lower-case form, so "Foo" and "foo" get different digests.
    // A name such as "!!!" has no readable part and gets the digest alone.
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return readable.isEmpty() ? digest : readable + QLatin1Char('-') + digest;
}

std::optional<int> weightFromText(const QString &text)
{
    bool number = false;
    const int weight = text.toInt(&number, 10);
    // toInt skips surrounding spaces, so " 5" parses and is refused only by the trim comparison.
    if (!number || text.trimmed() != text)
        return std::nullopt;
    return weight;
}

ManifestRecords readManifestRecords(const QByteArray &bytes)
{
    ManifestRecords result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        result.error = QStringLiteral("it is not a JSON array");
        return result;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue &record : array) {
        if (!record.isObject()) {
            result.error = QStringLiteral("it holds an element that is not an object");
            // Records gathered before the bad element are dropped, so an error never comes with a
            // partial list.
            result.records.clear();
            return result;
        }
        result.records.append(knownKeysOnly(record.toObject()));
    }
    return result;
}

QByteArray manifestText(QList<QJsonObject> records)
{
    const auto compact = [](const QJsonObject &record) { return QJsonDocument(record).toJson(QJsonDocument::Compact); };
    std::sort(records.begin(), records.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        const QString nameA = recordText(a, QStringLiteral("name"));
        const QString nameB = recordText(b, QStringLiteral("name"));
        if (nameA != nameB)
            return nameA < nameB;
        const QString versionA = recordText(a, QStringLiteral("version"));
        const QString versionB = recordText(b, QStringLiteral("version"));
        // Versions compare as text, so "1.10" sorts before "1.9"; the order only keeps the file
        // stable.
        if (versionA != versionB)
            return versionA < versionB;
        // std::sort may reorder equal elements, so the whole record decides the remaining ties.
        return compact(a) < compact(b);
    });
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(knownKeysOnly(record));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
