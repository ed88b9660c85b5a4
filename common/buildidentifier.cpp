/*
 * Turns the compiler's date and time texts into a build identifier, computed once during static
 * initialisation.
 */
#include "buildidentifier.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

QString buildIdentifierFrom(const QString &dateText, const QString &timeText)
{
    // "Apr  1 2017" becomes "Apr 1 2017", with the single blanks the format below expects.
    const QString date = dateText.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // Month abbreviations are the compiler's, always English.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString day = english.toDate(date, QStringLiteral("MMM d yyyy")).toString(QStringLiteral("yyMMdd"));
    // Characters 0, 1, 3 and 4 skip the colon: "20:38:05" gives "2038".
    return QStringLiteral("%1-%2%3%4%5")
        .arg(day, timeText.mid(0, 1), timeText.mid(1, 1), timeText.mid(3, 1), timeText.mid(4, 1));
}

static const QString theBuildIdentifier = buildIdentifierFrom(QStringLiteral(__DATE__), QStringLiteral(__TIME__));

const QString &buildIdentifier()
{
    return theBuildIdentifier;
}
