/*
 * Names the signature files, builds the bytes an agreement's signature covers, and picks the step
 * after a signature download. How the download ended counts first, then whether a key fits, and
 * last which of the two files it was.
 */
#include "signaturefiles.h"

#include "manifestsignature.h"

QString signatureFileName(const QString &signedFile, SignatureFile file)
{
    return signedFile + (file == SignatureFile::First ? QStringLiteral(".sig") : QStringLiteral(".sig2"));
}

QByteArray agreementSignedBytes(const QString &version, const QString &fileName, const QByteArray &text)
{
    // Version "1.2" and "eula.html" give the first line "agreement 1.2/eula.html"; the text
    // follows unchanged.
    return "agreement " + version.toUtf8() + '/' + fileName.toUtf8() + '\n' + text;
}

SignatureStep signatureStep(SignatureFile file, DownloadSeries::Outcome outcome, const QByteArray &bytes,
                            const QByteArray &signatureText, const QStringList &publicKeys)
{
    switch (outcome) {
    case DownloadSeries::Succeeded:
        if (signedByAnyKey(bytes, signatureText, publicKeys))
            return SignatureStep::Verified;
        // Arrived but fits no key: handled like a missing file, so a second file still gets its
        // turn.
        break;
    case DownloadSeries::Refused:
        // Not there: a repository signed by another key alone, or tampered with.
        break;
    case DownloadSeries::Pending:
    case DownloadSeries::NetworkFailed:
    case DownloadSeries::StorageFailed:
        // A broken transfer tells nothing about the signature, so it ends the search even for the
        // first file.
        return SignatureStep::Unreachable;
    }
    return file == SignatureFile::First ? SignatureStep::FetchSecond : SignatureStep::Unsigned;
}
