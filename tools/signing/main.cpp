// The maker's signing tool for the product repository.
//
//   repository_signer new-key PRIVATE_KEY_FILE
//       makes a key pair: writes the private key (PEM, readable by its owner
//       only; an existing file is never replaced) and prints the public key
//   repository_signer public-key [--pem] PRIVATE_KEY_FILE
//       prints the public key, the text for -DREPOSITORY_PUBLIC_KEY=; with
//       --pem as a PEM public key, for users checking with openssl
//   repository_signer sign [--valid-days DAYS] [--second-key NEW_PRIVATE_KEY_FILE]
//                          PRIVATE_KEY_FILE REPOSITORY_FOLDER
//       sets every build's "sha256" and "size" in REPOSITORY_FOLDER/meta.json
//       from the files it names and its "expires" to DAYS days from now
//       (28 unless given), then writes the signature meta.json.sig, and
//       <version>/eula.html.sig and nda.html.sig for the agreements; with a
//       second key (while moving to a new key), that key's signatures go to
//       meta.json.sig2, eula.html.sig2 and nda.html.sig2, which are removed
//       otherwise
//   repository_signer sign-file PRIVATE_KEY_FILE FILE
//       writes FILE.sig, the raw 64-byte Ed25519 signature of FILE's bytes,
//       which anyone holding the PEM public key checks with openssl alone:
//       openssl pkeyutl -verify -pubin -inkey PUBLIC_KEY.pem -rawin -in FILE -sigfile FILE.sig
//   repository_signer verify PUBLIC_KEY... REPOSITORY_FOLDER
//       checks the folder as an installer built with these keys would (each
//       argument one key or several separated by ";", like the build
//       setting): the signatures, the expiry, every digest and size
//
//   repository_signer --help | --version
//
// A refusal exits with 1 and says what to do; a command line it cannot read
// exits with 2 and names what is wrong. Keep the private key off the
// repository's server: whoever holds it can
// have code run as root on every machine that installs.
#include "data/manifestexpiry.h"
#include "data/product.h"
#include "repositorypaths.h"
#include "repositorysigning.h"

#include "net/manifestsignature.h"
#include "net/signaturefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

const char *const usageText
    = "usage: repository_signer new-key PRIVATE_KEY_FILE\n"
      "       repository_signer public-key [--pem] PRIVATE_KEY_FILE\n"
      "       repository_signer sign [--valid-days DAYS] [--second-key NEW_PRIVATE_KEY_FILE] PRIVATE_KEY_FILE "
      "REPOSITORY_FOLDER\n"
      "       repository_signer sign-file PRIVATE_KEY_FILE FILE\n"
      "       repository_signer verify PUBLIC_KEY... REPOSITORY_FOLDER\n"
      "       repository_signer --help | --version\n"
      "\n"
      "new-key     writes a new Ed25519 private key (PEM, mode 0600; an existing file is never\n"
      "            replaced) and prints its public key, the text for -DREPOSITORY_PUBLIC_KEY=.\n"
      "public-key  prints the public key again; with --pem as a PEM public key for openssl.\n"
      "sign        sets every build's \"sha256\" and \"size\" in meta.json and its \"expires\" DAYS days\n"
      "            ahead (28 unless given), then writes meta.json.sig and the agreements' .sig files;\n"
      "            with --second-key also the .sig2 files, which are removed otherwise. All of them\n"
      "            or nothing; a link in the repository is refused. Then checks as verify does.\n"
      "sign-file   writes FILE.sig, the raw Ed25519 signature of FILE's bytes. Anyone holding the PEM\n"
      "            public key checks it with openssl alone:\n"
      "              openssl pkeyutl -verify -pubin -inkey PUBLIC_KEY.pem -rawin -in FILE -sigfile FILE.sig\n"
      "verify      checks the folder as an installer built with these public keys would (each argument\n"
      "            one key, or several separated by \";\" as in the build setting): the signatures, the\n"
      "            expiry, every digest and size; prints when the manifest expires.\n"
      "\n"
      "Keep the private key off the repository's server: whoever holds it can have code run as\n"
      "root on every machine that installs.\n";

// A command line the tool cannot read: says what is wrong, and where to look.
int usageError(const QString &problem)
{
    err << "repository_signer: " << problem << "\n"
        << "Run repository_signer --help for the commands and their options." << Qt::endl;
    return 2;
}

int fail(const QString &text)
{
    err << "repository_signer: " << text << Qt::endl;
    return 1;
}

[[nodiscard]] bool readWhole(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// Created here or not at all, and private from the first byte.
[[nodiscard]] bool createPrivateFile(const QString &path, const QByteArray &bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed) {
        const int error = errno;
        ::unlink(QFile::encodeName(path).constData());
        errno = error;
    }
    return written && closed;
}

// Checks the folder as an installer with these keys would; says what it
// would refuse.
[[nodiscard]] bool reportProblems(const QString &folder, const QStringList &publicKeys)
{
    const QStringList problems = repositoryProblems(folder, publicKeys);
    for (const QString &problem : problems)
        fail(problem);
    return problems.isEmpty();
}

int newKey(const QString &keyPath)
{
    const QByteArray pem = newPrivateKeyPem();
    if (pem.isEmpty())
        return fail(QStringLiteral("cannot make a key pair"));
    if (!createPrivateFile(keyPath, pem)) {
        const int error = errno;
        if (error == EEXIST)
            return fail(QStringLiteral("%1 exists already: an existing key is never replaced; give a new file name")
                            .arg(keyPath));
        const QString folder = QFileInfo(keyPath).absolutePath();
        if (error == ENOENT && !QFileInfo(folder).isDir())
            return fail(QStringLiteral("cannot create %1: the folder %2 does not exist; create it first, or give a "
                                       "file in another folder")
                            .arg(keyPath, folder));
        return fail(QStringLiteral("cannot create %1: %2").arg(keyPath, QString::fromLocal8Bit(std::strerror(error))));
    }
    out << publicKeyOf(pem) << Qt::endl;
    return 0;
}

struct PrivateKey
{
    QByteArray pem;
    QString publicKey;
};

// The key in a private key file; nothing, once it has said why, when there is none.
std::optional<PrivateKey> readPrivateKeyFile(const QString &keyPath)
{
    PrivateKey key;
    if (!readWhole(keyPath, key.pem)) {
        fail(QStringLiteral("cannot read the private key file %1: give the file that repository_signer new-key wrote")
                 .arg(keyPath));
        return std::nullopt;
    }
    key.publicKey = publicKeyOf(key.pem);
    if (key.publicKey.isEmpty()) {
        fail(QStringLiteral("%1 holds no Ed25519 private key: give the PEM file that repository_signer new-key wrote")
                 .arg(keyPath));
        return std::nullopt;
    }
    return key;
}

int publicKey(const QString &keyPath, bool pem)
{
    const std::optional<PrivateKey> key = readPrivateKeyFile(keyPath);
    if (!key)
        return 1;
    if (pem)
        out << publicKeyPemOf(key->pem);
    else
        out << key->publicKey << Qt::endl;
    return 0;
}

// A detached signature that needs nothing but openssl to check: the raw
// signature bytes, over the file's bytes as they are.
int signFile(const QString &keyPath, const QString &path)
{
    const std::optional<PrivateKey> key = readPrivateKeyFile(keyPath);
    if (!key)
        return 1;
    const QString signaturePath = path + QStringLiteral(".sig");
    QByteArray bytes;
    if (const QString problem = readFileWithoutLinks(path, bytes); !problem.isEmpty())
        return fail(problem);
    if (const QString problem = filePathProblem(signaturePath, true); !problem.isEmpty())
        return fail(problem);
    const QByteArray signature = signBytes(bytes, key->pem);
    if (signature.isEmpty())
        return fail(QStringLiteral("cannot sign %1").arg(path));
    if (const QString problem = replaceFileWhole(signaturePath, signature); !problem.isEmpty())
        return fail(problem);
    out << "signed " << path << " in " << signaturePath << "; check it with\n"
        << "  openssl pkeyutl -verify -pubin -inkey PUBLIC_KEY.pem -rawin -in " << path << " -sigfile " << signaturePath
        << "\n"
        << "where PUBLIC_KEY.pem is what repository_signer public-key --pem prints" << Qt::endl;
    return 0;
}

struct SignOptions
{
    int validDays = defaultValidDays;
    QString secondKeyPath; // none
    QString keyPath;
    QString folder;
};

// The options of sign, each once and in any order, then the key and the
// folder; nothing, once it has said what is wrong, when they cannot be read.
std::optional<SignOptions> signOptions(QStringList arguments)
{
    SignOptions options;
    bool daysGiven = false;
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option != QLatin1String("--valid-days") && option != QLatin1String("--second-key")) {
            usageError(QStringLiteral("sign: unknown option %1").arg(option));
            return std::nullopt;
        }
        if (arguments.isEmpty()) {
            usageError(QStringLiteral("sign: %1 needs a value").arg(option));
            return std::nullopt;
        }
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--valid-days")) {
            bool number = false;
            options.validDays = value.toInt(&number);
            if (daysGiven) {
                usageError(QStringLiteral("sign: --valid-days given twice"));
                return std::nullopt;
            }
            if (!number || options.validDays < 1 || value.trimmed() != value) {
                usageError(QStringLiteral("--valid-days: not a whole number of days, 1 or more: %1").arg(value));
                return std::nullopt;
            }
            daysGiven = true;
        } else {
            if (!options.secondKeyPath.isEmpty()) {
                usageError(QStringLiteral("sign: --second-key given twice"));
                return std::nullopt;
            }
            if (value.isEmpty()) {
                usageError(QStringLiteral("--second-key: no file given"));
                return std::nullopt;
            }
            options.secondKeyPath = value;
        }
    }
    if (arguments.size() != 2) {
        usageError(QStringLiteral("sign takes PRIVATE_KEY_FILE REPOSITORY_FOLDER after its options, %1 given")
                       .arg(arguments.size()));
        return std::nullopt;
    }
    options.keyPath = arguments.at(0);
    options.folder = arguments.at(1);
    return options;
}

int sign(const SignOptions &options)
{
    const QString &folder = options.folder;
    const std::optional<PrivateKey> key = readPrivateKeyFile(options.keyPath);
    if (!key)
        return 1;
    std::optional<PrivateKey> secondKey;
    if (!options.secondKeyPath.isEmpty()) {
        secondKey = readPrivateKeyFile(options.secondKeyPath);
        if (!secondKey)
            return 1;
        if (secondKey->publicKey == key->publicKey)
            return fail(QStringLiteral("the second key is the first one: give the new key as --second-key"));
    }
    const QString manifestPath = QDir(folder).filePath(QStringLiteral("meta.json"));
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(options.validDays);
    if (const QString problem = signRepository(folder, key->pem, secondKey ? secondKey->pem : QByteArray(), expires);
        !problem.isEmpty())
        return fail(problem + QStringLiteral("; nothing was changed"));

    // Installers that know either key alone take the repository.
    if (!reportProblems(folder, { key->publicKey }) || (secondKey && !reportProblems(folder, { secondKey->publicKey })))
        return 1;
    out << "signed " << manifestPath << " for the public key " << key->publicKey;
    if (secondKey)
        out << " and the second key " << secondKey->publicKey;
    out << Qt::endl;
    return 0;
}

int verify(const QStringList &keyArguments, const QString &folder)
{
    QStringList keys;
    for (const QString &argument : keyArguments)
        keys += argument.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!reportProblems(folder, keys))
        return 1;
    out << "verified " << folder << Qt::endl;
    // Checked above: a verified manifest has an expiry ahead.
    QByteArray manifest;
    if (readFileWithoutLinks(QDir(folder).filePath(QStringLiteral("meta.json")), manifest).isEmpty()) {
        if (const std::optional<QDateTime> expires = manifestExpiry(manifest)) {
            const qint64 days = QDateTime::currentDateTimeUtc().secsTo(*expires) / 86400;
            out << "meta.json expires at " << expiryText(*expires) << " (in " << days << (days == 1 ? " day" : " days")
                << "): sign it again before then" << Qt::endl;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << usageText << Qt::flush;
        return 0;
    }
    if (command == QLatin1String("--version")) {
        out << "repository_signer " << Product::version() << Qt::endl;
        return 0;
    }
    const int given = int(arguments.size()) - 1;
    if (command == QLatin1String("new-key")) {
        if (given != 1)
            return usageError(QStringLiteral("new-key takes PRIVATE_KEY_FILE, %1 given").arg(given));
        return newKey(arguments.at(1));
    }
    if (command == QLatin1String("public-key")) {
        const bool pem = arguments.value(1) == QLatin1String("--pem");
        if (!pem && arguments.value(1).startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("public-key: unknown option %1").arg(arguments.at(1)));
        if (given != (pem ? 2 : 1))
            return usageError(QStringLiteral("public-key takes [--pem] PRIVATE_KEY_FILE"));
        return publicKey(arguments.constLast(), pem);
    }
    if (command == QLatin1String("sign")) {
        const std::optional<SignOptions> options = signOptions(arguments.mid(1));
        return options ? sign(*options) : 2;
    }
    if (command == QLatin1String("sign-file")) {
        if (given != 2)
            return usageError(QStringLiteral("sign-file takes PRIVATE_KEY_FILE FILE, %1 given").arg(given));
        return signFile(arguments.at(1), arguments.at(2));
    }
    if (command == QLatin1String("verify")) {
        if (given < 2)
            return usageError(QStringLiteral("verify takes PUBLIC_KEY... REPOSITORY_FOLDER, %1 given").arg(given));
        return verify(arguments.mid(1, arguments.size() - 2), arguments.constLast());
    }
    if (command.isEmpty())
        return usageError(QStringLiteral("no command given"));
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
