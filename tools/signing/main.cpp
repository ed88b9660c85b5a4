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
// Keep the private key off the repository's server: whoever holds it can
// have code run as root on every machine that installs.
#include "repositorypaths.h"
#include "repositorysigning.h"

#include "net/manifestsignature.h"
#include "net/signaturefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

int usage()
{
    err << "usage: repository_signer new-key PRIVATE_KEY_FILE\n"
           "       repository_signer public-key [--pem] PRIVATE_KEY_FILE\n"
           "       repository_signer sign [--valid-days DAYS] [--second-key NEW_PRIVATE_KEY_FILE] "
           "PRIVATE_KEY_FILE REPOSITORY_FOLDER\n"
           "       repository_signer sign-file PRIVATE_KEY_FILE FILE\n"
           "       repository_signer verify PUBLIC_KEY... REPOSITORY_FOLDER\n";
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
    return ::close(descriptor) == 0 && written;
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
    if (!createPrivateFile(keyPath, pem))
        return fail(QStringLiteral("cannot create %1 (an existing key is never replaced)").arg(keyPath));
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
        fail(QStringLiteral("cannot read %1").arg(keyPath));
        return std::nullopt;
    }
    key.publicKey = publicKeyOf(key.pem);
    if (key.publicKey.isEmpty()) {
        fail(QStringLiteral("%1 holds no Ed25519 private key").arg(keyPath));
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

// The options of sign, each once and in any order, then the key and the folder.
std::optional<SignOptions> signOptions(QStringList arguments)
{
    SignOptions options;
    bool daysGiven = false;
    while (arguments.size() > 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--valid-days") && !daysGiven) {
            bool number = false;
            options.validDays = value.toInt(&number);
            if (!number || options.validDays < 1)
                return std::nullopt;
            daysGiven = true;
        } else if (option == QLatin1String("--second-key") && options.secondKeyPath.isEmpty() && !value.isEmpty()) {
            options.secondKeyPath = value;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.size() != 2)
        return std::nullopt;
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
            return fail(QStringLiteral("the second key is the first one"));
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
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("new-key") && arguments.size() == 2)
        return newKey(arguments.at(1));
    if (command == QLatin1String("public-key") && arguments.size() == 2)
        return publicKey(arguments.at(1), false);
    if (command == QLatin1String("public-key") && arguments.size() == 3 && arguments.at(1) == QLatin1String("--pem"))
        return publicKey(arguments.at(2), true);
    if (command == QLatin1String("sign-file") && arguments.size() == 3)
        return signFile(arguments.at(1), arguments.at(2));
    if (command == QLatin1String("sign")) {
        const std::optional<SignOptions> options = signOptions(arguments.mid(1));
        return options ? sign(*options) : usage();
    }
    if (command == QLatin1String("verify") && arguments.size() >= 3)
        return verify(arguments.mid(1, arguments.size() - 2), arguments.constLast());
    return usage();
}
