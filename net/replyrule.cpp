#include "replyrule.h"

// Errors that say nothing but "the server answered with this status": the
// status decides. Everything else means the transfer itself went wrong.
static bool isStatusError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError
        && error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure;
}

static ReplyDecision redirection(const ReplyFacts &facts)
{
    if (facts.redirectsTaken >= maximumRedirections || !facts.location.isValid() || facts.location.isEmpty())
        return { ReplyVerdict::Refused, QUrl() };
    const QUrl target = facts.requestUrl.resolved(facts.location);
    const QString scheme = target.scheme().toLower();
    const bool secure = facts.seriesWasSecure || facts.requestUrl.scheme().toLower() == QLatin1String("https");
    // Code that runs as root must never come from a local file or over plain
    // text once the series was encrypted.
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && !secure))
        return { ReplyVerdict::Redirect, target };
    return { ReplyVerdict::Refused, QUrl() };
}

ReplyDecision decideReply(const ReplyFacts &facts)
{
    if (facts.error != QNetworkReply::NoError && !isStatusError(facts.error))
        return { ReplyVerdict::NetworkFailure, QUrl() };
    if (facts.httpStatus >= 300 && facts.httpStatus <= 399)
        return redirection(facts);
    if (facts.error == QNetworkReply::NoError && (facts.httpStatus == 200 || facts.httpStatus == 0)) {
        // The toolkit can report a body as complete when the connection
        // closed before its announced length.
        if (facts.announcedLength >= 0 && facts.receivedLength != facts.announcedLength)
            return { ReplyVerdict::NetworkFailure, QUrl() };
        return { ReplyVerdict::Success, QUrl() };
    }
    return { ReplyVerdict::Refused, QUrl() };
}
