#include "downloadseries.h"

#include "replyrule.h"

#include <QFileDevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

static int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Once its headers are in, a reply of any other status is a refusal or a
// redirection: its body is thrown away.
static bool bodyUnused(const QNetworkReply *reply)
{
    const int status = httpStatus(reply);
    return status != 200 && status != 0;
}

QNetworkRequest downloadRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Every redirection comes back to the series, which follows it by its own
    // rules (replyrule.h); Qt 6 would follow the safe ones itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 as with Qt 5; Qt 6 would offer HTTP/2 to a server over TLS.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

DownloadSeries::DownloadSeries(QNetworkAccessManager *manager, QIODevice *sink)
    : QObject(manager)
    , manager(manager)
    , sink(sink ? sink : &memory)
{
    memory.open(QIODevice::WriteOnly);
    connect(&progressWindow, &QTimer::timeout, this, &DownloadSeries::windowEnded);
    // Other series of the same manager have replies of their own.
    connect(manager, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        if (reply == current)
            replyFinished(reply);
    });
}

QNetworkReply *DownloadSeries::start(const QUrl &url)
{
    return request(url);
}

void DownloadSeries::requireProgress(int windowMs, qint64 minimumBytes)
{
    progressWindow.setInterval(windowMs);
    minimumWindowBytes = minimumBytes;
}

void DownloadSeries::windowEnded()
{
    if (windowBytes >= minimumWindowBytes) {
        windowBytes = 0;
        return;
    }
    progressWindow.stop();
    // A refusal is one however slowly its body comes.
    if (current && bodyUnused(current))
        unusedCut = true;
    else
        tooSlow = true;
    if (current)
        current->abort();
}

QNetworkReply *DownloadSeries::request(const QUrl &url)
{
    bodyBytes = 0;
    unusedBytes = 0;
    unusedCut = false;
    windowBytes = 0;
    if (minimumWindowBytes > 0 && progressWindow.interval() > 0)
        progressWindow.start();
    if (digest)
        digest->reset();
    QNetworkReply *reply = manager->get(downloadRequest(url));
    current = reply;
    reply->setReadBufferSize(readBufferSize);
    connect(reply, &QIODevice::readyRead, this, [this, reply] { moveBody(reply); });
    return reply;
}

// Called as data arrives, so at most the read buffer is held in memory.
void DownloadSeries::moveBody(QNetworkReply *reply)
{
    // An aborted reply is closed: there is nothing left to read or skip.
    if (storageFailed || tooLong || tooSlow || unusedCut)
        return;
    if (bodyUnused(reply)) {
        // Bytes thrown away are no progress, and an endless body must not
        // hold the series: past a short error page the status alone decides.
        unusedBytes += reply->skip(reply->bytesAvailable());
        if (unusedBytes > unusedBodyLimit) {
            unusedCut = true;
            reply->abort();
        }
        return;
    }
    windowBytes += reply->bytesAvailable();
    if (chunk.isEmpty())
        chunk.resize(int(readBufferSize));
    while (reply->bytesAvailable() > 0) {
        const qint64 length = reply->read(chunk.data(), chunk.size());
        if (length <= 0)
            break;
        if ((sink == &memory && bodyBytes + length > memoryBodyLimit)
            || (bodyLimit >= 0 && bodyBytes + length > bodyLimit)) {
            tooLong = true;
            reply->abort();
            return;
        }
        if (sink->write(chunk.constData(), length) != length) {
            storageFailed = true;
            // No point in fetching the rest of a body that cannot be kept.
            reply->abort();
            return;
        }
        if (digest)
            digest->addData(chunk.constData(), length);
        bodyBytes += length;
    }
}

void DownloadSeries::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    progressWindow.stop();
    result = decide(reply);
    if (result != Pending)
        emit ended(reply);
}

DownloadSeries::Outcome DownloadSeries::decide(QNetworkReply *reply)
{
    moveBody(reply);
    if (storageFailed)
        return StorageFailed;
    if (tooLong || tooSlow)
        return NetworkFailed;

    ReplyFacts facts;
    facts.httpStatus = httpStatus(reply);
    // Cut off by the series, the reply ended as its status says.
    facts.error = unusedCut ? QNetworkReply::NoError : reply->error();
    facts.requestUrl = reply->url();
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && (encoding.isEmpty() || encoding == "identity"))
        facts.announcedLength = length.toLongLong();
    facts.receivedLength = bodyBytes;
    facts.location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    facts.redirectsTaken = redirectsTaken;
    facts.seriesWasSecure = wasSecure;
    const ReplyDecision decision = decideReply(facts);

    switch (decision.verdict) {
    case ReplyVerdict::Redirect:
        ++redirectsTaken;
        wasSecure = wasSecure || reply->url().scheme() == QLatin1String("https");
        request(decision.target);
        return Pending;
    case ReplyVerdict::Success:
        if (auto *file = qobject_cast<QFileDevice *>(sink); file && !file->flush())
            return StorageFailed;
        if (digest)
            bodySha256 = digest->takeHexDigest();
        return Succeeded;
    case ReplyVerdict::Refused:
        return Refused;
    case ReplyVerdict::NetworkFailure:
        break;
    }
    return NetworkFailed;
}
