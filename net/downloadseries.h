#pragma once

#include "sha256stream.h"

#include <QBuffer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The request for one address of a series, with the toolkit's choices that
// differ between Qt 5 and Qt 6 made explicit: no redirection followed by the
// toolkit, HTTP/1.1 only.
QNetworkRequest downloadRequest(const QUrl &url);

// One request and the redirections it leads to, on a manager that belongs to
// the caller. The body of the reply that succeeds goes to the sink as it
// arrives, or into memory (up to memoryBodyLimit) when there is no sink;
// bodies of redirections and refusals are thrown away. The series follows its
// own replies and reports once, when it has ended.
class DownloadSeries : public QObject
{
    Q_OBJECT

public:
    enum Outcome {
        Pending, // not ended yet
        Succeeded, // the whole body is in memory or in the sink
        Refused, // a status other than 200, or a redirection not followed
        NetworkFailed, // no answer, an answer cut off, too slow, or a body over its limit
        StorageFailed, // the sink did not take every byte
    };

    // The series is a child of the manager and dies with it.
    explicit DownloadSeries(QNetworkAccessManager *manager, QIODevice *sink = nullptr);

    // Requests the first address; the reply is returned so that its progress
    // can be followed.
    QNetworkReply *start(const QUrl &url);

    Outcome outcome() const { return result; }

    // The body kept in memory (series without a sink).
    QByteArray body() const { return memory.data(); }

    // Computes the SHA-256 of the body as it streams to the sink, so that a
    // large component is never read a second time. Call before start().
    void computeSha256() { digest.emplace(); }
    // Of the body that succeeded, 64 hex digits; empty without computeSha256().
    QByteArray sha256Hex() const { return bodySha256; }
    // How many bytes of the body that succeeded went to the sink.
    qint64 bodySize() const { return bodyBytes; }

    // A body longer than this fails as a broken connection, before its
    // excess is stored: a signed component is never longer than signed.
    // Call before start().
    void limitBodySize(qint64 bytes) { bodyLimit = bytes; }
    // A reply that moves fewer than minimumBytes in a window of windowMs
    // fails as a broken connection: a trickle must not hold a page for ever.
    // Only body bytes that are kept count; a refusal or a redirection cut off
    // at the end of a window ends as such. Windows count from each request.
    // Call before start().
    void requireProgress(int windowMs, qint64 minimumBytes);

    // The reply buffer stays this small however large the body: a component
    // may be larger than memory allows (and than one QByteArray can hold).
    static constexpr qint64 readBufferSize = 1 << 20;
    // Bodies kept in memory (agreements, the manifest) are a few KiB; a longer
    // one is cut off as a transport failure, so an endless body cannot take
    // all memory.
    static constexpr qint64 memoryBodyLimit = 4 << 20;
    // The body of a refusal or a redirection is thrown away; past this much
    // the reply is cut off and its status decides alone.
    static constexpr qint64 unusedBodyLimit = 8 << 10;

signals:
    // The series has ended, with its last reply (released once control
    // returns to the event loop); outcome() tells how.
    void ended(QNetworkReply *reply);

private:
    QNetworkReply *request(const QUrl &url);
    void moveBody(QNetworkReply *reply);
    void windowEnded();
    void replyFinished(QNetworkReply *reply);
    // The outcome of a finished reply; Pending when it led to another request.
    Outcome decide(QNetworkReply *reply);

    QNetworkAccessManager *manager;
    QBuffer memory;
    QByteArray chunk; // reused for every read
    QIODevice *sink;
    QNetworkReply *current = nullptr; // the reply in flight
    Outcome result = Pending;
    std::optional<Sha256Stream> digest;
    QByteArray bodySha256;
    qint64 bodyBytes = 0; // of the reply in flight
    qint64 unusedBytes = 0; // thrown away, of the reply in flight
    bool unusedCut = false; // the reply in flight was cut off as unused
    qint64 bodyLimit = -1; // none
    QTimer progressWindow;
    qint64 minimumWindowBytes = 0;
    qint64 windowBytes = 0; // moved in the current window
    bool tooSlow = false;
    int redirectsTaken = 0;
    bool wasSecure = false;
    bool storageFailed = false;
    bool tooLong = false;
};
