#include "data/componentdigest.h"
#include "data/manifestexpiry.h"
#include "net/manifestsignature.h"
#include "net/sha256stream.h"
#include "net/signaturefiles.h"
#include "repositorysigning.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testrepository.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(SignatureCheck)
Q_DECLARE_METATYPE(SignatureFile)
Q_DECLARE_METATYPE(DownloadSeries::Outcome)
Q_DECLARE_METATYPE(SignatureStep)

namespace {

// RFC 8032, section 7.1, test 2: a one-byte message.
const QByteArray rfcPublicKey
    = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c").toBase64();
const QByteArray rfcMessage = QByteArray::fromHex("72");
const QByteArray rfcSignature = QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                                    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")
                                    .toBase64();
// The public key of test 1 of the same section.
const QByteArray otherPublicKey
    = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a").toBase64();

ProgramRun runSigner(const QStringList &arguments)
{
    return runProgram(QStringLiteral(SIGNER_PATH), arguments, QString(), 60000);
}

} // namespace

class TestSignature : public QObject
{
    Q_OBJECT

private slots:
    void manifestSignature_data();
    void manifestSignature();
    void signedWithNewKey();
    void signatureStep_data();
    void signatureStep();
    void sha256Stream_data();
    void sha256Stream();
    void signerCommands();
    void signerNeedsEveryNamedFile();
    void signerSecondKey();
    void signFile_data();
    void signFile();
    void manifestExpiry_data();
    void manifestExpiry();
    void recordSize_data();
    void recordSize();
};

void TestSignature::manifestSignature_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("signature"); // the text of meta.json.sig
    QTest::addColumn<QString>("publicKey");
    QTest::addColumn<SignatureCheck>("check");

    const QString key = QString::fromLatin1(rfcPublicKey);
    QTest::addRow("valid") << rfcMessage << rfcSignature << key << SignatureCheck::Valid;
    QTest::addRow("line end after it") << rfcMessage << rfcSignature + '\n' << key << SignatureCheck::Valid;
    QTest::addRow("blanks and CRLF around it") << rfcMessage << "  " + rfcSignature + "\r\n"
                                               << key << SignatureCheck::Valid;
    QTest::addRow("message changed") << QByteArray::fromHex("73") << rfcSignature << key << SignatureCheck::Mismatch;
    QTest::addRow("message longer") << rfcMessage + '\n' << rfcSignature << key << SignatureCheck::Mismatch;
    QTest::addRow("empty message") << QByteArray() << rfcSignature << key << SignatureCheck::Mismatch;
    QByteArray flipped = QByteArray::fromBase64(rfcSignature);
    flipped[40] = char(flipped.at(40) ^ 0x10);
    QTest::addRow("signature byte changed") << rfcMessage << flipped.toBase64() << key << SignatureCheck::Mismatch;
    QTest::addRow("another key") << rfcMessage << rfcSignature << QString::fromLatin1(otherPublicKey)
                                 << SignatureCheck::Mismatch;
    QTest::addRow("truncated") << rfcMessage << rfcSignature.left(60) << key << SignatureCheck::Malformed;
    QTest::addRow("not base64") << rfcMessage << QByteArray(rfcSignature).replace(10, 1, "*") << key
                                << SignatureCheck::Malformed;
    QTest::addRow("padding left off") << rfcMessage << rfcSignature.chopped(2) << key << SignatureCheck::Malformed;
    QTest::addRow("a blank inside") << rfcMessage << QByteArray(rfcSignature).insert(44, ' ') << key
                                    << SignatureCheck::Malformed;
    QTest::addRow("signature twice") << rfcMessage << rfcSignature + '\n' + rfcSignature << key
                                     << SignatureCheck::Malformed;
    QTest::addRow("raw bytes, not text") << rfcMessage << QByteArray::fromBase64(rfcSignature) << key
                                         << SignatureCheck::Malformed;
    QTest::addRow("empty file") << rfcMessage << QByteArray() << key << SignatureCheck::Malformed;
    QTest::addRow("key missing") << rfcMessage << rfcSignature << QString() << SignatureCheck::BadKey;
    QTest::addRow("key of 31 bytes") << rfcMessage << rfcSignature
                                     << QString::fromLatin1(QByteArray::fromBase64(rfcPublicKey).left(31).toBase64())
                                     << SignatureCheck::BadKey;
    QTest::addRow("key in hex") << rfcMessage << rfcSignature
                                << QString::fromLatin1(QByteArray::fromBase64(rfcPublicKey).toHex())
                                << SignatureCheck::BadKey;
}

void TestSignature::manifestSignature()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, signature);
    QFETCH(QString, publicKey);
    QFETCH(SignatureCheck, check);

    QCOMPARE(checkManifestSignature(manifest, signature, publicKey), check);
}

// What the maker's tool makes, the installer accepts, and only that.
void TestSignature::signedWithNewKey()
{
    const QByteArray pem = newPrivateKeyPem();
    const QString key = publicKeyOf(pem);
    QCOMPARE(publicKeyFromText(key).size(), 32);
    const QByteArray manifest = R"([{"version":"4.0.4","binary":"b","install":"i"}])";
    const QByteArray text = signatureToText(signBytes(manifest, pem));
    QCOMPARE(checkManifestSignature(manifest, text, key), SignatureCheck::Valid);
    QCOMPARE(checkManifestSignature(manifest, text, publicKeyOf(newPrivateKeyPem())), SignatureCheck::Mismatch);
    QVERIFY(publicKeyOf("-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n").isEmpty());
    QVERIFY(signBytes(manifest, QByteArray()).isEmpty());
}

void TestSignature::signatureStep_data()
{
    QTest::addColumn<SignatureFile>("file");
    QTest::addColumn<DownloadSeries::Outcome>("outcome");
    QTest::addColumn<QByteArray>("signature"); // the file's text
    QTest::addColumn<QStringList>("keys"); // built into the installer
    QTest::addColumn<SignatureStep>("step");

    const QString key = QString::fromLatin1(rfcPublicKey);
    const QString other = QString::fromLatin1(otherPublicKey);
    const auto first = SignatureFile::First;
    const auto second = SignatureFile::Second;
    QTest::addRow("first, by the one key")
        << first << DownloadSeries::Succeeded << rfcSignature << QStringList { key } << SignatureStep::Verified;
    QTest::addRow("first, by one of two keys")
        << first << DownloadSeries::Succeeded << rfcSignature << QStringList { other, key } << SignatureStep::Verified;
    QTest::addRow("first, by another key")
        << first << DownloadSeries::Succeeded << rfcSignature << QStringList { other } << SignatureStep::FetchSecond;
    QTest::addRow("first missing") << first << DownloadSeries::Refused << QByteArray() << QStringList { key }
                                   << SignatureStep::FetchSecond;
    // One line each, as the maker might be tempted to add the new key's.
    QTest::addRow("first of two lines") << first << DownloadSeries::Succeeded << rfcSignature + '\n' + rfcSignature
                                        << QStringList { key } << SignatureStep::FetchSecond;
    QTest::addRow("first cut off") << first << DownloadSeries::NetworkFailed << rfcSignature.left(20)
                                   << QStringList { key } << SignatureStep::Unreachable;
    QTest::addRow("second, by one of two keys")
        << second << DownloadSeries::Succeeded << rfcSignature << QStringList { other, key } << SignatureStep::Verified;
    QTest::addRow("second, by another key")
        << second << DownloadSeries::Succeeded << rfcSignature << QStringList { other } << SignatureStep::Unsigned;
    QTest::addRow("second missing") << second << DownloadSeries::Refused << QByteArray() << QStringList { key }
                                    << SignatureStep::Unsigned;
    QTest::addRow("second not stored") << second << DownloadSeries::StorageFailed << rfcSignature << QStringList { key }
                                       << SignatureStep::Unreachable;
    QTest::addRow("second, no key at all")
        << second << DownloadSeries::Succeeded << rfcSignature << QStringList() << SignatureStep::Unsigned;
}

void TestSignature::signatureStep()
{
    QFETCH(SignatureFile, file);
    QFETCH(DownloadSeries::Outcome, outcome);
    QFETCH(QByteArray, signature);
    QFETCH(QStringList, keys);
    QFETCH(SignatureStep, step);

    QCOMPARE(::signatureStep(file, outcome, rfcMessage, signature, keys), step);
}

void TestSignature::sha256Stream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("digest");

    // FIPS 180-2 examples.
    QTest::addRow("nothing") << QByteArray() << 1
                             << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::addRow("abc") << QByteArray("abc") << 3
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::addRow("a million a, in uneven pieces")
        << QByteArray(1000000, 'a') << 4099
        << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void TestSignature::sha256Stream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, digest);

    Sha256Stream stream;
    stream.addData("left over", 9);
    stream.reset();
    for (int at = 0; at < bytes.size(); at += pieceSize)
        stream.addData(bytes.constData() + at, qMin<qint64>(pieceSize, bytes.size() - at));
    QCOMPARE(stream.takeHexDigest(), digest);
    // Taking the digest starts again.
    QCOMPARE(stream.takeHexDigest(), QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// The maker's round: a key, a repository signed with it, checked as the
// installer checks it; then a changed script is found.
void TestSignature::signerCommands()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString keyPath = folder.filePath(QStringLiteral("maker.pem"));
    const QString repository = folder.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(repository + QStringLiteral("/builds")));
    QVERIFY(writeFile(repository + QStringLiteral("/builds/a.tbz2"), "archive"));
    QVERIFY(writeFile(repository + QStringLiteral("/builds/install.sh"), "#!/bin/sh\n"));
    const QByteArray manifest = R"([{"name":"a","version":"4.0.4","binary":"builds/a.tbz2",
                                     "install":"builds/install.sh","upgrade":"","hash":"kept","weight":2}])";
    QVERIFY(writeFile(repository + QStringLiteral("/meta.json"), manifest));
    QVERIFY(QDir().mkpath(repository + QStringLiteral("/4.0.4")));
    QVERIFY(writeFile(repository + QStringLiteral("/4.0.4/eula.html"), "<p>EULA</p>"));
    QVERIFY(writeFile(repository + QStringLiteral("/4.0.4/nda.html"), "<p>NDA</p>"));

    const ProgramRun made = runSigner({ QStringLiteral("new-key"), keyPath });
    QCOMPARE(made.exitCode, 0);
    const QString publicKey = QString::fromLatin1(made.output.trimmed());
    QCOMPARE(publicKeyFromText(publicKey).size(), 32);
    // Owner, group and others (not the "user" flags, which depend on who runs this).
    QCOMPARE(int(QFileInfo(keyPath).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(runSigner({ QStringLiteral("public-key"), keyPath }).output.trimmed(), publicKey.toLatin1());
    // An existing key is never replaced.
    const QByteArray pem = readFile(keyPath);
    QCOMPARE(runSigner({ QStringLiteral("new-key"), keyPath }).exitCode, 1);
    QCOMPARE(readFile(keyPath), pem);

    QCOMPARE(runSigner({ QStringLiteral("sign"), keyPath, repository }).exitCode, 0);
    const QByteArray signedManifest = readFile(repository + QStringLiteral("/meta.json"));
    QCOMPARE(checkManifestSignature(signedManifest, readFile(repository + QStringLiteral("/meta.json.sig")), publicKey),
             SignatureCheck::Valid);
    const QJsonObject record = QJsonDocument::fromJson(signedManifest).array().at(0).toObject();
    QCOMPARE(record.value(QStringLiteral("hash")).toString(), QStringLiteral("kept"));
    QCOMPARE(record.value(QStringLiteral("weight")).toInt(), 2);
    // The upgrade script names no file, so it has no digest.
    const QJsonObject digests = record.value(QStringLiteral("sha256")).toObject();
    QCOMPARE(digests.keys(), (QStringList { QStringLiteral("binary"), QStringLiteral("install") }));
    QCOMPARE(digests.value(QStringLiteral("binary")).toString().toLatin1(),
             QCryptographicHash::hash("archive", QCryptographicHash::Sha256).toHex());
    QCOMPARE(digests.value(QStringLiteral("install")).toString().toLatin1(),
             QCryptographicHash::hash("#!/bin/sh\n", QCryptographicHash::Sha256).toHex());
    const QJsonObject sizes = record.value(QStringLiteral("size")).toObject();
    QCOMPARE(sizes.value(QStringLiteral("binary")).toInt(), 7);
    QCOMPARE(sizes.value(QStringLiteral("install")).toInt(), 10);
    // Four weeks unless said otherwise.
    const std::optional<QDateTime> expires = ::manifestExpiry(signedManifest);
    QVERIFY(expires);
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().addDays(28).secsTo(*expires)) < 3600);
    // Each agreement's signature is made over it with the line naming it, so it fits no other.
    for (const char *name : { "eula.html", "nda.html" }) {
        const QString path = repository + QStringLiteral("/4.0.4/") + QLatin1String(name);
        const QByteArray signature = readFile(path + QStringLiteral(".sig"));
        const QByteArray text = readFile(path);
        QCOMPARE(checkManifestSignature(agreementSignedBytes(QStringLiteral("4.0.4"), QLatin1String(name), text),
                                        signature, publicKey),
                 SignatureCheck::Valid);
        QCOMPARE(checkManifestSignature(text, signature, publicKey), SignatureCheck::Mismatch);
        QCOMPARE(checkManifestSignature(agreementSignedBytes(QStringLiteral("4.1.0"), QLatin1String(name), text),
                                        signature, publicKey),
                 SignatureCheck::Mismatch);
    }
    QCOMPARE(agreementSignedBytes(QStringLiteral("4.0.4"), QStringLiteral("eula.html"), "<p>EULA</p>"),
             QByteArray("agreement 4.0.4/eula.html\n<p>EULA</p>"));
    QCOMPARE(runSigner({ QStringLiteral("verify"), publicKey, repository }).exitCode, 0);

    // Signed again for two days: the same digests, a nearer expiry.
    QCOMPARE(
        runSigner({ QStringLiteral("sign"), QStringLiteral("--valid-days"), QStringLiteral("2"), keyPath, repository })
            .exitCode,
        0);
    const std::optional<QDateTime> sooner = ::manifestExpiry(readFile(repository + QStringLiteral("/meta.json")));
    QVERIFY(sooner);
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().addDays(2).secsTo(*sooner)) < 3600);
    QCOMPARE(runSigner({ QStringLiteral("sign"), QStringLiteral("--valid-days"), QStringLiteral("none"), keyPath,
                         repository })
                 .exitCode,
             2);

    QVERIFY(writeFile(repository + QStringLiteral("/4.0.4/nda.html"), "<p>NDA, changed</p>"));
    const ProgramRun agreementChanged = runSigner({ QStringLiteral("verify"), publicKey, repository });
    QCOMPARE(agreementChanged.exitCode, 1);
    QVERIFY2(agreementChanged.errors.contains("nda.html.sig"), agreementChanged.errors.constData());
    QCOMPARE(runSigner({ QStringLiteral("sign"), keyPath, repository }).exitCode, 0);

    QVERIFY(writeFile(repository + QStringLiteral("/builds/install.sh"), "#!/bin/sh\nrm -rf /\n"));
    const ProgramRun changed = runSigner({ QStringLiteral("verify"), publicKey, repository });
    QCOMPARE(changed.exitCode, 1);
    QVERIFY2(changed.errors.contains("install.sh"), changed.errors.constData());
    const ProgramRun otherKey = runSigner({ QStringLiteral("verify"), QString::fromLatin1(rfcPublicKey), repository });
    QCOMPARE(otherKey.exitCode, 1);
    QVERIFY2(otherKey.errors.contains("does not fit"), otherKey.errors.constData());
}

void TestSignature::signerNeedsEveryNamedFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(1);
    const DigestedManifest missing
        = addComponentDigests(R"([{"version":"4.1.0","binary":"gone.tbz2","install":""}])", folder.path(), expires);
    QVERIFY(missing.manifest.isEmpty());
    QVERIFY2(missing.error.contains(QLatin1String("gone.tbz2")), qPrintable(missing.error));
    QVERIFY(!addComponentDigests(R"({"binary":"a"})", folder.path(), expires).error.isEmpty());
    QVERIFY(!addComponentDigests(R"([["binary"]])", folder.path(), expires).error.isEmpty());
    // Nothing would carry the expiry, so nothing the installer takes could be signed.
    QVERIFY(!addComponentDigests("[]", folder.path(), expires).error.isEmpty());
}

// The maker's move to a new key: signed with both, the repository serves
// installers that know either; signed again with the new key alone, the
// second signatures go and installers that know only the old key refuse it.
void TestSignature::signerSecondKey()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString oldKeyPath = folder.filePath(QStringLiteral("old.pem"));
    const QString newKeyPath = folder.filePath(QStringLiteral("new.pem"));
    const QString repository = folder.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(repository + QStringLiteral("/4.0.4")));
    QVERIFY(writeFile(repository + QStringLiteral("/a.tbz2"), "archive"));
    QVERIFY(writeFile(repository + QStringLiteral("/meta.json"), R"([{"version":"4.0.4","binary":"a.tbz2"}])"));
    QVERIFY(writeFile(repository + QStringLiteral("/4.0.4/eula.html"), "<p>EULA</p>"));
    QVERIFY(writeFile(repository + QStringLiteral("/4.0.4/nda.html"), "<p>NDA</p>"));
    const QString oldKey = QString::fromLatin1(runSigner({ QStringLiteral("new-key"), oldKeyPath }).output.trimmed());
    const QString newKey = QString::fromLatin1(runSigner({ QStringLiteral("new-key"), newKeyPath }).output.trimmed());
    QCOMPARE(publicKeyFromText(oldKey).size(), 32);
    QCOMPARE(publicKeyFromText(newKey).size(), 32);
    const QString stranger = QString::fromLatin1(rfcPublicKey);
    const auto verify = [&](const QStringList &keys) {
        return runSigner(QStringList { QStringLiteral("verify") } + keys + QStringList { repository });
    };

    const ProgramRun both = runSigner({ QStringLiteral("sign"), QStringLiteral("--second-key"), newKeyPath,
                                        QStringLiteral("--valid-days"), QStringLiteral("2"), oldKeyPath, repository });
    QVERIFY2(both.exitCode == 0, both.errors.constData());
    QVERIFY2(both.output.contains(newKey.toLatin1()), both.output.constData());
    const QByteArray manifest = readFile(repository + QStringLiteral("/meta.json"));
    const std::optional<QDateTime> expires = ::manifestExpiry(manifest);
    QVERIFY(expires);
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().addDays(2).secsTo(*expires)) < 3600);
    for (const char *name : { "meta.json", "4.0.4/eula.html", "4.0.4/nda.html" }) {
        const QString path = repository + QLatin1Char('/') + QLatin1String(name);
        const QByteArray bytes = TestRepository::signedBytes(QLatin1String(name), readFile(path));
        // The first file stays what older installers read: one line, the old key's.
        const QByteArray first = readFile(path + QStringLiteral(".sig"));
        QCOMPARE(first.count('\n'), 1);
        QCOMPARE(checkManifestSignature(bytes, first, oldKey), SignatureCheck::Valid);
        QCOMPARE(checkManifestSignature(bytes, readFile(path + QStringLiteral(".sig2")), newKey),
                 SignatureCheck::Valid);
    }
    QCOMPARE(verify({ oldKey }).exitCode, 0);
    QCOMPARE(verify({ newKey }).exitCode, 0);
    QCOMPARE(verify({ oldKey, newKey }).exitCode, 0);
    // As the build setting takes them.
    QCOMPARE(verify({ stranger + QLatin1Char(';') + newKey }).exitCode, 0);
    const ProgramRun strangers = verify({ stranger });
    QCOMPARE(strangers.exitCode, 1);
    QVERIFY2(strangers.errors.contains("meta.json.sig2 does not fit"), strangers.errors.constData());
    const ProgramRun badKey = verify({ newKey + QStringLiteral(";not a key") });
    QCOMPARE(badKey.exitCode, 1);
    QVERIFY2(badKey.errors.contains("not a key"), badKey.errors.constData());

    // An agreement changed afterwards is refused with either key.
    QVERIFY(writeFile(repository + QStringLiteral("/4.0.4/nda.html"), "<p>NDA, changed</p>"));
    const ProgramRun changed = verify({ newKey });
    QCOMPARE(changed.exitCode, 1);
    QVERIFY2(changed.errors.contains("nda.html.sig2 does not fit"), changed.errors.constData());

    QCOMPARE(runSigner({ QStringLiteral("sign"), newKeyPath, repository }).exitCode, 0);
    for (const char *name : { "/meta.json.sig2", "/4.0.4/eula.html.sig2", "/4.0.4/nda.html.sig2" })
        QVERIFY2(!QFileInfo::exists(repository + QLatin1String(name)), name);
    QCOMPARE(verify({ newKey }).exitCode, 0);
    QCOMPARE(verify({ oldKey, newKey }).exitCode, 0);
    QCOMPARE(verify({ oldKey }).exitCode, 1);

    // Options the signer does not take.
    for (const QStringList &arguments :
         { QStringList { QStringLiteral("--second-key"), oldKeyPath, newKeyPath },
           QStringList { QStringLiteral("--second-key"), QString(), oldKeyPath, repository },
           QStringList { QStringLiteral("--second-key"), newKeyPath, QStringLiteral("--second-key"), newKeyPath,
                         oldKeyPath, repository },
           QStringList { QStringLiteral("--valid-days"), QStringLiteral("2"), QStringLiteral("--valid-days"),
                         QStringLiteral("3"), oldKeyPath, repository } })
        QCOMPARE(runSigner(QStringList { QStringLiteral("sign") } + arguments).exitCode, 2);
    QCOMPARE(runSigner({ QStringLiteral("sign"), QStringLiteral("--second-key"), oldKeyPath, oldKeyPath, repository })
                 .exitCode,
             1);
    QCOMPARE(runSigner({ QStringLiteral("sign"), QStringLiteral("--second-key"),
                         folder.filePath(QStringLiteral("missing.pem")), oldKeyPath, repository })
                 .exitCode,
             1);
}

void TestSignature::signFile_data()
{
    QTest::addColumn<QString>("plant"); // what is at FILE or FILE.sig before signing
    QTest::addColumn<QString>("refusal"); // part of the message; empty when signed

    QTest::addRow("a file") << ""
                            << "";
    QTest::addRow("a file signed before") << "old signature"
                                          << "";
    QTest::addRow("the file a link") << "file link"
                                     << "sums.sha256 is a link";
    QTest::addRow("the signature a link") << "signature link"
                                          << "sums.sha256.sig is a link";
    QTest::addRow("the signature a folder") << "signature folder"
                                            << "sums.sha256.sig is not a regular file";
}

// The release archive's sums, signed so that a user checks them with openssl
// alone; what is at the signature's name is replaced whole or not at all, and
// a link is never followed.
void TestSignature::signFile()
{
    QFETCH(QString, plant);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString keyPath = folder.filePath(QStringLiteral("maker.pem"));
    const QString publicPem = folder.filePath(QStringLiteral("maker.pub.pem"));
    const QString sums = folder.filePath(QStringLiteral("sums.sha256"));
    const QString signature = sums + QStringLiteral(".sig");
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    const QByteArray text = "0123abcd  Tessaline-Installer-4.0.4-offline.tar.gz\n";
    QVERIFY(writeFile(elsewhere, text));
    QCOMPARE(runSigner({ QStringLiteral("new-key"), keyPath }).exitCode, 0);
    const ProgramRun pem = runSigner({ QStringLiteral("public-key"), QStringLiteral("--pem"), keyPath });
    QCOMPARE(pem.exitCode, 0);
    QVERIFY(pem.output.startsWith("-----BEGIN PUBLIC KEY-----\n"));
    QVERIFY(writeFile(publicPem, pem.output));

    if (plant == QLatin1String("file link"))
        QVERIFY(QFile::link(elsewhere, sums));
    else
        QVERIFY(writeFile(sums, text));
    if (plant == QLatin1String("old signature"))
        QVERIFY(writeFile(signature, QByteArray(64, 'x')));
    else if (plant == QLatin1String("signature link"))
        QVERIFY(QFile::link(elsewhere, signature));
    else if (plant == QLatin1String("signature folder"))
        QVERIFY(QDir().mkdir(signature));
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList namesBefore = QDir(folder.path()).entryList(all);

    const ProgramRun signing = runSigner({ QStringLiteral("sign-file"), keyPath, sums });
    if (!refusal.isEmpty()) {
        QCOMPARE(signing.exitCode, 1);
        QVERIFY2(signing.errors.contains(refusal.toLocal8Bit()), signing.errors.constData());
        QCOMPARE(QDir(folder.path()).entryList(all), namesBefore);
        QCOMPARE(readFile(elsewhere), text);
        return;
    }
    QVERIFY2(signing.exitCode == 0, signing.errors.constData());
    // The command the tool shows is the one that checks it.
    QVERIFY2(signing.output.contains("openssl pkeyutl -verify -pubin -inkey PUBLIC_KEY.pem -rawin -in "),
             signing.output.constData());
    QCOMPARE(readFile(signature).size(), 64);
    QCOMPARE(QDir(folder.path()).entryList(all).size(), namesBefore.size() + (plant.isEmpty() ? 1 : 0));
    const QStringList check { QStringLiteral("pkeyutl"),
                              QStringLiteral("-verify"),
                              QStringLiteral("-pubin"),
                              QStringLiteral("-inkey"),
                              publicPem,
                              QStringLiteral("-rawin"),
                              QStringLiteral("-in"),
                              sums,
                              QStringLiteral("-sigfile"),
                              signature };
    const ProgramRun verified = runProgram(QStringLiteral("openssl"), check);
    QVERIFY2(verified.exitCode == 0, QByteArray(verified.output + verified.errors).constData());
    QVERIFY(verified.output.contains("Signature Verified Successfully"));
    QVERIFY(writeFile(sums, "ffff  Tessaline-Installer-4.0.4-offline.tar.gz\n"));
    QCOMPARE(runProgram(QStringLiteral("openssl"), check).exitCode, 1);
}

void TestSignature::manifestExpiry_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("expires"); // empty: none, the manifest counts as expired

    QTest::addRow("one record") << QByteArray(R"([{"expires":"2027-01-13T14:05:00Z"}])") << "2027-01-13T14:05:00Z";
    QTest::addRow("the earliest of all") << QByteArray(R"([{"expires":"2027-02-01T00:00:00Z","version":"4.1.0"},
                                                          {"expires":"2027-01-13T14:05:00Z"}])")
                                         << "2027-01-13T14:05:00Z";
    QTest::addRow("with an offset") << QByteArray(R"([{"expires":"2027-01-13T16:05:00+02:00"}])")
                                    << "2027-01-13T14:05:00Z";
    // A record of another version without one is enough: the maker signed
    // the whole file, so an unexpiring record means an older signer.
    QTest::addRow("a record without") << QByteArray(R"([{"expires":"2027-01-13T14:05:00Z"},{"version":"4.1.0"}])")
                                      << "";
    QTest::addRow("not a time") << QByteArray(R"([{"expires":"in four weeks"}])") << "";
    QTest::addRow("a number") << QByteArray(R"([{"expires":1799936700}])") << "";
    QTest::addRow("no records") << QByteArray("[]") << "";
    QTest::addRow("not JSON") << QByteArray("expires") << "";
}

void TestSignature::manifestExpiry()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, expires);

    const std::optional<QDateTime> found = ::manifestExpiry(manifest);
    QCOMPARE(found.has_value(), !expires.isEmpty());
    if (found)
        QCOMPARE(*found, QDateTime::fromString(expires, Qt::ISODate));
}

void TestSignature::recordSize_data()
{
    QTest::addColumn<QByteArray>("sizes"); // the record's "size"
    QTest::addColumn<qint64>("size"); // of "binary"

    QTest::addRow("bytes") << QByteArray(R"({"binary":412})") << qint64(412);
    QTest::addRow("none") << QByteArray(R"({"binary":0})") << qint64(0);
    QTest::addRow("5 GiB") << QByteArray(R"({"binary":5368709120})") << qint64(5368709120);
    QTest::addRow("another file's only") << QByteArray(R"({"install":412})") << qint64(-1);
    QTest::addRow("negative") << QByteArray(R"({"binary":-1})") << qint64(-1);
    QTest::addRow("a fraction") << QByteArray(R"({"binary":411.5})") << qint64(-1);
    QTest::addRow("text") << QByteArray(R"({"binary":"412"})") << qint64(-1);
    QTest::addRow("beyond exact numbers") << QByteArray(R"({"binary":1e300})") << qint64(-1);
}

void TestSignature::recordSize()
{
    QFETCH(QByteArray, sizes);
    QFETCH(qint64, size);

    PackageRecord record;
    record.insert(QStringLiteral("size"), QJsonDocument::fromJson(sizes).object());
    QCOMPARE(::recordSize(record, QStringLiteral("binary")), size);
}

QTEST_GUILESS_MAIN(TestSignature)
#include "tst_signature.moc"
