// The maker's tool that lays out the product repository from builds.
//
//   repository_layout agreements [--create] [--other-version] REPOSITORY_FOLDER VERSION EULA_FILE NDA_FILE
//       copies the agreements to VERSION/eula.html and nda.html
//   repository_layout add REPOSITORY_FOLDER --name NAME --version VERSION --archive FILE --install FILE
//                         [--upgrade FILE] [--uninstall FILE] [--weight N] [--details TEXT] [--replace]
//       adds the build to meta.json, or with --replace replaces the build of
//       that name, with its files under builds/; prints that folder,
//       relative to the repository
//   repository_layout withdraw REPOSITORY_FOLDER NAME
//       takes the build out of meta.json and removes its files
//
// A refusal changes nothing and exits with 1; a command line it cannot read
// exits with 2. Every change leaves the repository unsigned:
// repository_signer sign comes after the last one.
#include "data/product.h"
#include "layoutrules.h"
#include "repositorylayout.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextStream>

namespace {

// Results go to stdout and problems to stderr, so a script can capture the folder that add prints
// without messages mixed in.
QTextStream out(stdout);
QTextStream err(stderr);

// The text has a single place marker, %1, filled from Product::version(), so the help names the
// same version that --version prints.
QString usageText()
{
    return QStringLiteral(
               "usage: repository_layout agreements [--create] [--other-version] REPOSITORY_FOLDER VERSION "
               "EULA_FILE NDA_FILE\n"
               "       repository_layout add REPOSITORY_FOLDER --name NAME --version VERSION --archive FILE "
               "--install FILE\n"
               "                             [--upgrade FILE] [--uninstall FILE] [--weight N] [--details TEXT] "
               "[--replace]\n"
               "       repository_layout withdraw REPOSITORY_FOLDER NAME\n"
               "       repository_layout --help | --version\n"
               "\n"
               "agreements  copies the two documents to VERSION/eula.html and nda.html. VERSION must be %1,\n"
               "            the version this build's installer reads, unless --other-version; the folder\n"
               "            must exist unless --create makes a new repository.\n"
               "add         copies the build's files to builds/<folder>/ and adds its record to meta.json;\n"
               "            prints that folder. A build of the same name needs --replace (its files go).\n"
               "withdraw    takes the builds of that name out of meta.json, with the files only they name.\n"
               "\n"
               "Lay out the agreements of a version before its builds. Each command checks first, then\n"
               "changes the repository all at once or not at all; a link in the repository is refused.\n"
               "Every change leaves the repository unsigned: run repository_signer sign after the last one.\n")
        .arg(Product::version());
}

// A command line the tool cannot read: says what is wrong, and where to look.
int usageError(const QString &problem)
{
    err << "repository_layout: " << problem << "\n"
        << "Run repository_layout --help for the commands and their options." << Qt::endl;
    // Each caller returns this before it calls a repository function, so exit code 2 means that
    // none of them was started.
    return 2;
}

// Turns the result of a repository function into an exit code: an empty text means success and
// gives 0, any other text is the reason and gives 1.
int done(const QString &problem)
{
    if (problem.isEmpty())
        return 0;
    err << "repository_layout: " << problem << Qt::endl;
    return 1;
}

// Gathers the options, in any order, into a table in one pass, checks the weight, then hands the
// whole build to addBuild.
int add(const QString &folder, const QStringList &options)
{
    static const QStringList known { QStringLiteral("--name"),    QStringLiteral("--version"),
                                     QStringLiteral("--archive"), QStringLiteral("--install"),
                                     QStringLiteral("--upgrade"), QStringLiteral("--uninstall"),
                                     QStringLiteral("--weight"),  QStringLiteral("--details") };
    QHash<QString, QString> given;
    bool replace = false;
    for (int i = 0; i < options.size(); ++i) {
        const QString &option = options.at(i);
        if (option == QLatin1String("--replace")) {
            replace = true;
            continue;
        }
        if (!option.startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("add: unexpected argument \"%1\"").arg(option));
        if (!known.contains(option))
            return usageError(QStringLiteral("add: unknown option %1").arg(option));
        if (i + 1 >= options.size())
            return usageError(QStringLiteral("add: %1 needs a value").arg(option));
        if (given.contains(option))
            return usageError(QStringLiteral("add: %1 given twice").arg(option));
        // Steps past the value, so it is not examined as an option and may itself begin with "--":
        // in --details --replace, the text "--replace" becomes the details and replace stays
        // false.
        given.insert(option, options.at(++i));
    }
    // Keeps an option left out apart from one given an empty value: without --details the result
    // is nullopt, with --details "" it is an empty text.
    const auto optional = [&](const char *option) -> std::optional<QString> {
        const auto value = given.constFind(QLatin1String(option));
        return value == given.constEnd() ? std::nullopt : std::optional<QString>(value.value());
    };
    // Only whether the weight can be read matters here; the build carries the text itself. -5
    // passes, while 2147483648 is one above the int range and is refused.
    if (const std::optional<QString> weight = optional("--weight"); weight && !weightFromText(*weight))
        return usageError(
            QStringLiteral("--weight: not a whole number: %1 (give one from -2147483648 to 2147483647)").arg(*weight));
    // Values are matched by position, so this order must follow the fields of BuildSource. The
    // first four are plain texts, and one left out goes to addBuild as an empty text.
    const BuildSource build { given.value(QStringLiteral("--name")),
                              given.value(QStringLiteral("--version")),
                              given.value(QStringLiteral("--archive")),
                              given.value(QStringLiteral("--install")),
                              optional("--upgrade"),
                              optional("--uninstall"),
                              optional("--weight"),
                              optional("--details") };
    // Returning here keeps stdout empty when addBuild reports a problem, so a folder is printed
    // only after it succeeds.
    if (const int result = done(addBuild(folder, build, replace)); result != 0)
        return result;
    out << "builds/" << buildFolderName(build.name) << Qt::endl;
    return 0;
}

// Takes the list by value because takeFirst uses it up: what remains after the options are the
// positional arguments.
int agreements(QStringList arguments)
{
    AgreementOptions options;
    // Options count only before the first other argument. With --create placed after the four, the
    // list holds five entries and the count check refuses it.
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--create"))
            options.createFolder = true;
        else if (option == QLatin1String("--other-version"))
            options.otherVersion = true;
        else
            return usageError(QStringLiteral("agreements: unknown option %1").arg(option));
    }
    if (arguments.size() != 4)
        return usageError(QStringLiteral("agreements takes REPOSITORY_FOLDER VERSION EULA_FILE NDA_FILE, %1 given")
                              .arg(arguments.size()));
    return done(setAgreements(arguments.at(0), arguments.at(1), arguments.at(2), arguments.at(3), options));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // value(0) gives an empty text when there are no arguments, where at(0) would be out of range;
    // the check for a missing command further down relies on this.
    const QString command = arguments.value(0);
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << usageText() << Qt::flush;
        return 0;
    }
    // As the first word this asks for the tool's version; after add and a folder, the same word is
    // read by add() as the build's version.
    if (command == QLatin1String("--version")) {
        out << "repository_layout " << Product::version() << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("add")) {
        // Without the second test, add --name X would take "--name" as the repository folder.
        if (arguments.size() < 2 || arguments.at(1).startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("add takes the repository folder first"));
        return add(arguments.at(1), arguments.mid(2));
    }
    if (command == QLatin1String("agreements"))
        return agreements(arguments.mid(1));
    if (command == QLatin1String("withdraw")) {
        // The list still holds the command itself, so three entries mean two arguments, and the
        // message subtracts one: withdraw with a folder alone reports 1 given.
        if (arguments.size() != 3)
            return usageError(
                QStringLiteral("withdraw takes REPOSITORY_FOLDER NAME, %1 given").arg(arguments.size() - 1));
        return done(withdrawBuild(arguments.at(1), arguments.at(2)));
    }
    if (command.isEmpty())
        return usageError(QStringLiteral("no command given"));
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
