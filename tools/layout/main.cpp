// The maker's tool that lays out the product repository from builds.
//
//   repository_layout agreements REPOSITORY_FOLDER VERSION EULA_FILE NDA_FILE
//       copies the agreements to VERSION/eula.html and nda.html
//   repository_layout add REPOSITORY_FOLDER --name NAME --version VERSION --archive FILE --install FILE
//                         [--upgrade FILE] [--uninstall FILE] [--weight N] [--details TEXT]
//       adds the build to meta.json, or replaces the build of that name, with
//       its files under builds/; prints that folder, relative to the repository
//   repository_layout withdraw REPOSITORY_FOLDER NAME
//       takes the build out of meta.json and removes its files
//
// A refusal changes nothing and exits with 1. Every change leaves the
// repository unsigned: repository_signer sign comes after the last one.
#include "layoutrules.h"
#include "repositorylayout.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextStream>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

int usage()
{
    err << "usage: repository_layout agreements REPOSITORY_FOLDER VERSION EULA_FILE NDA_FILE\n"
           "       repository_layout add REPOSITORY_FOLDER --name NAME --version VERSION --archive FILE --install "
           "FILE\n"
           "                             [--upgrade FILE] [--uninstall FILE] [--weight N] [--details TEXT]\n"
           "       repository_layout withdraw REPOSITORY_FOLDER NAME\n"
           "Lay out the agreements of a version before its builds. Every change leaves the\n"
           "repository unsigned: run repository_signer sign on it after the last one.\n";
    return 2;
}

int done(const QString &problem)
{
    if (problem.isEmpty())
        return 0;
    err << "repository_layout: " << problem << Qt::endl;
    return 1;
}

int add(const QString &folder, const QStringList &options)
{
    static const QStringList known { QStringLiteral("--name"),    QStringLiteral("--version"),
                                     QStringLiteral("--archive"), QStringLiteral("--install"),
                                     QStringLiteral("--upgrade"), QStringLiteral("--uninstall"),
                                     QStringLiteral("--weight"),  QStringLiteral("--details") };
    QHash<QString, QString> given;
    for (int i = 0; i < options.size(); i += 2) {
        if (!known.contains(options.at(i)) || i + 1 >= options.size() || given.contains(options.at(i)))
            return usage();
        given.insert(options.at(i), options.at(i + 1));
    }
    const auto optional = [&](const char *option) -> std::optional<QString> {
        const auto value = given.constFind(QLatin1String(option));
        return value == given.constEnd() ? std::nullopt : std::optional<QString>(value.value());
    };
    const BuildSource build { given.value(QStringLiteral("--name")),
                              given.value(QStringLiteral("--version")),
                              given.value(QStringLiteral("--archive")),
                              given.value(QStringLiteral("--install")),
                              optional("--upgrade"),
                              optional("--uninstall"),
                              optional("--weight"),
                              optional("--details") };
    if (const int result = done(addBuild(folder, build)); result != 0)
        return result;
    out << "builds/" << buildFolderName(build.name) << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("add") && arguments.size() >= 2)
        return add(arguments.at(1), arguments.mid(2));
    if (command == QLatin1String("agreements") && arguments.size() == 5)
        return done(setAgreements(arguments.at(1), arguments.at(2), arguments.at(3), arguments.at(4)));
    if (command == QLatin1String("withdraw") && arguments.size() == 3)
        return done(withdrawBuild(arguments.at(1), arguments.at(2)));
    return usage();
}
