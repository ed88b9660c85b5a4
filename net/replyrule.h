#pragma once

#include <QNetworkReply>
#include <QUrl>

// What every download does with a finished reply: keep its body, follow its
// redirection, or give up.
enum class ReplyVerdict {
    Success, // status 200, or no status and no error (file:, data:)
    Redirect, // follow `target`
    Refused, // a status other than 200, or a redirection we will not follow
    NetworkFailure, // no answer, or an answer cut off: refused or reset, TLS, proxy, short body, silence
};

struct ReplyFacts
{
    int httpStatus = 0; // 0 when the reply carries none
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QUrl requestUrl; // the address this reply answered
    QUrl location; // the Location of a redirection, as sent
    qint64 announcedLength = -1; // Content-Length of an uncompressed body; -1 when unknown
    qint64 receivedLength = 0; // body bytes that arrived
    int redirectsTaken = 0; // redirections already followed in this series
    bool seriesWasSecure = false; // an earlier request of the series used https
};

struct ReplyDecision
{
    ReplyVerdict verdict = ReplyVerdict::Refused;
    QUrl target; // for Redirect: the absolute address to request next
};

// A series follows at most this many redirections.
constexpr int maximumRedirections = 20;

// A transfer that receives nothing for this long has failed, like a dropped
// connection: a server that accepts and then stays silent must not hold a
// page for ever.
constexpr int defaultTransferTimeoutMs = 60 * 1000;

// Nor does one that trickles: a transfer that moves less than this many bytes
// a second, counted over each window of the time-out, has failed too. A
// modem or a poor mobile link moves several KiB a second; a server that
// drips a byte now and then moves far less.
constexpr int defaultMinimumTransferRate = 1024;

ReplyDecision decideReply(const ReplyFacts &facts);
