#pragma once

#include "sha256stream.h"

#include <QBuffer>
#include <QObject>
#include <QUrl>

#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// One request and the redirections it leads to, on a manager that belongs to
// the caller. The body of the reply that succeeds goes to the sink as it
// arrives, or into memory (up to memoryBodyLimit) when there is no sink;
// bodies of redirections and refusals are thrown away. The manager's finished
// signal is the caller's to connect: it hands every finished reply to finish().
class DownloadSeries : public QObject {
    Q_OBJECT

public:
    enum Outcome {
        Redirected, // another request of the series is on its way
        Succeeded, // the whole body is in memory or in the sink
        Refused, // a status other than 200, or a redirection not followed
        NetworkFailed, // no answer, an answer cut off, or a body over the memory limit
        StorageFailed, // the sink did not take every byte
    };

    // The series is a child of the manager and dies with it.
    explicit DownloadSeries(QNetworkAccessManager *manager, QIODevice *sink = nullptr);

    // Requests the first address; the reply is returned so that its progress
    // can be followed.
    QNetworkReply *start(const QUrl &url);

    // Decides on a finished reply of this series and releases it.
    Outcome finish(QNetworkReply *reply);

    // The body kept in memory (series without a sink).
    QByteArray body() const { return memory.data(); }

    // Computes the SHA-256 of the body as it streams to the sink, so that a
    // large component is never read a second time. Call before start().
    void computeSha256() { digest.emplace(); }
    // Of the body that succeeded, 64 hex digits; empty without computeSha256().
    QByteArray sha256Hex() const { return bodySha256; }

    // The reply buffer stays this small however large the body: a component
    // may be larger than memory allows (and than one QByteArray can hold).
    static constexpr qint64 readBufferSize = 1 << 20;
    // Bodies kept in memory (agreements, the manifest) are a few KiB; a longer
    // one is cut off as a transport failure, so an endless body cannot take
    // all memory.
    static constexpr qint64 memoryBodyLimit = 4 << 20;

private:
    QNetworkReply *request(const QUrl &url);
    void moveBody(QNetworkReply *reply);

    QNetworkAccessManager *manager;
    QBuffer memory;
    QByteArray chunk; // reused for every read
    QIODevice *sink;
    std::optional<Sha256Stream> digest;
    QByteArray bodySha256;
    qint64 bodyBytes = 0; // of the reply in flight
    int redirectsTaken = 0;
    bool wasSecure = false;
    bool storageFailed = false;
    bool tooLong = false;
};
