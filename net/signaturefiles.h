#pragma once

#include "downloadseries.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The signatures beside a signed file of the repository (meta.json and the
// agreements). The first, FILE.sig, is the one every installer with a key
// reads, and older ones require it to be one line made by their one key. While
// the maker moves to a new key, the other key's signature lies in the second,
// FILE.sig2, where older installers never look.
enum class SignatureFile { First, Second };

// The name of the signature file beside the signed file (a name or a path).
QString signatureFileName(const QString &signedFile, SignatureFile file);

// What an agreement's signature is made over: a line naming the document,
// "agreement <version>/<file name>", then the document's bytes. So the
// signature of one agreement (or of another version's) never fits another.
QByteArray agreementSignedBytes(const QString &version, const QString &fileName, const QByteArray &text);

// What the installer does once a signature file has been fetched.
enum class SignatureStep {
    Verified, // one of its keys made it over the bytes: they are the maker's
    FetchSecond, // the first file is missing or made by none of its keys: the second may be
    Unsigned, // neither file was made over the bytes by one of its keys
    Unreachable, // the file did not arrive whole: a failed download
};

// The step after fetching one of the signature files of the bytes, with the
// keys built into the installer.
SignatureStep signatureStep(SignatureFile file, DownloadSeries::Outcome outcome, const QByteArray &bytes,
                            const QByteArray &signatureText, const QStringList &publicKeys);
