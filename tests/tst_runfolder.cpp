// Where the run folder may be made: only where no other user can rename it,
// or a folder above it, away and put their own in its place.
#include "install/runfolder.h"
#include "support/otheruser.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder below base with the mode and owner given, made with the folders
// above it; an empty string when that failed.
QString makeFolder(const QString &base, const QString &relative, mode_t mode, uid_t owner = ::geteuid())
{
    const QString path = base + QLatin1Char('/') + relative;
    const QByteArray name = QFile::encodeName(path);
    if (!QDir().mkpath(path) || ::chmod(name.constData(), mode) != 0
        || (owner != ::geteuid() && ::chown(name.constData(), owner, gid_t(-1)) != 0))
        return QString();
    return path;
}

QStringList runFoldersIn(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("tessaline-run.*") }, QDir::Dirs | QDir::Hidden);
}

} // namespace

class TestRunFolder : public QObject
{
    Q_OBJECT

private slots:
    void candidate_data();
    void candidate();
    void nextCandidate();
    void linkedCandidate_data();
    void linkedCandidate();
    void unresolvableCandidate_data();
    void unresolvableCandidate();
};

void TestRunFolder::candidate_data()
{
    QTest::addColumn<QString>("above"); // a folder made above the candidate, "" for none
    QTest::addColumn<int>("aboveMode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherUsers"); // the candidate belongs to another user
    QTest::addColumn<bool>("accepted");

    QTest::addRow("the user's, private") << QString() << 0 << 0700 << false << true;
    QTest::addRow("the user's, others may read") << QString() << 0 << 0755 << false << true;
    QTest::addRow("the user's, sticky, anyone may write") << QString() << 0 << 01777 << false << true;
    QTest::addRow("anyone may write, not sticky") << QString() << 0 << 0777 << false << false;
    QTest::addRow("the group may write, not sticky") << QString() << 0 << 0770 << false << false;
    QTest::addRow("another user's, private to them") << QString() << 0 << 0755 << true << false;
    QTest::addRow("another user's, sticky") << QString() << 0 << 01777 << true << false;
    // The shared folder's users can rename the private one, and the run in it.
    QTest::addRow("private, below a folder anyone may write")
        << QStringLiteral("shared") << 0777 << 0700 << false << false;
    QTest::addRow("private, below a sticky one") << QStringLiteral("sticky") << 01777 << 0700 << false << true;
}

void TestRunFolder::candidate()
{
    QFETCH(QString, above);
    QFETCH(int, aboveMode);
    QFETCH(int, mode);
    QFETCH(bool, otherUsers);
    QFETCH(bool, accepted);
    if (otherUsers && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    QString relative = QStringLiteral("candidate");
    if (!above.isEmpty()) {
        QVERIFY(!makeFolder(base.path(), above, mode_t(aboveMode)).isEmpty());
        relative = above + QLatin1Char('/') + relative;
    }
    const QString candidate
        = makeFolder(base.path(), relative, mode_t(mode), otherUsers ? uid_t(OtherUser::id) : ::geteuid());
    QVERIFY(!candidate.isEmpty());

    const RunFolder::Made made = RunFolder::create({ candidate });
    const std::unique_ptr<RunFolder> &folder = made.folder;
    const RunFolder::Failure failure = made.failure;
    QCOMPARE(bool(folder), accepted);
    QCOMPARE(failure, accepted ? RunFolder::None : RunFolder::OthersCanWrite);
    // Nothing is made in a folder that is refused.
    QCOMPARE(runFoldersIn(candidate).size(), accepted ? 1 : 0);
    if (folder)
        QCOMPARE(QFileInfo(folder->path()).path(), candidate);
}

// A refused candidate sends the run to the next one.
void TestRunFolder::nextCandidate()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString shared = makeFolder(base.path(), QStringLiteral("shared"), 0777);
    const QString own = makeFolder(base.path(), QStringLiteral("own"), 0700);
    QVERIFY(!shared.isEmpty() && !own.isEmpty());

    RunFolder::Made made = RunFolder::create({ shared, own });
    const std::unique_ptr<RunFolder> &folder = made.folder;
    const RunFolder::Failure &failure = made.failure;
    QVERIFY(folder);
    QCOMPARE(failure, RunFolder::None);
    QCOMPARE(QFileInfo(folder->path()).path(), own);
    QCOMPARE(runFoldersIn(shared), QStringList());

    made = RunFolder::create({ shared, shared });
    QVERIFY(!folder);
    QCOMPARE(failure, RunFolder::OthersCanWrite);
}

void TestRunFolder::linkedCandidate_data()
{
    QTest::addColumn<QString>("linkFolder"); // where the link lies
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("accepted");

    // The link's folder does not matter: the folder it names is used.
    QTest::addRow("to a private folder, from a shared one")
        << QStringLiteral("shared") << QStringLiteral("own") << true;
    QTest::addRow("to a shared folder, from a private one")
        << QStringLiteral("own") << QStringLiteral("shared") << false;
}

// TMPDIR may name a link (/tmp is one on macOS): the folder it leads to is
// checked, and the run is made there, not through the link.
void TestRunFolder::linkedCandidate()
{
    QFETCH(QString, linkFolder);
    QFETCH(QString, target);
    QFETCH(bool, accepted);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(!makeFolder(base.path(), QStringLiteral("shared"), 0777).isEmpty());
    QVERIFY(!makeFolder(base.path(), QStringLiteral("own"), 0700).isEmpty());
    const QString link = base.filePath(linkFolder + QStringLiteral("/link"));
    QVERIFY(QFile::link(base.filePath(target), link));

    const RunFolder::Made made = RunFolder::create({ link });
    const std::unique_ptr<RunFolder> &folder = made.folder;
    const RunFolder::Failure failure = made.failure;
    QCOMPARE(bool(folder), accepted);
    if (folder)
        QCOMPARE(QFileInfo(folder->path()).path(), base.filePath(target));
    else
        QCOMPARE(failure, RunFolder::OthersCanWrite);
}

void TestRunFolder::unresolvableCandidate_data()
{
    QTest::addColumn<QString>("candidate"); // below the test's folder

    QTest::addRow("missing folder") << QStringLiteral("missing");
    QTest::addRow("dangling link") << QStringLiteral("dangling");
    QTest::addRow("through a file") << QStringLiteral("file/below");
    QTest::addRow("a file") << QStringLiteral("file");
}

// TMPDIR may name a folder that is not there, or no folder at all: the run
// goes to the next candidate, and with none left it cannot be made.
void TestRunFolder::unresolvableCandidate()
{
    QFETCH(QString, candidate);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString own = makeFolder(base.path(), QStringLiteral("own"), 0700);
    QVERIFY(!own.isEmpty());
    QVERIFY(QFile::link(base.filePath(QStringLiteral("gone")), base.filePath(QStringLiteral("dangling"))));
    QFile file(base.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString unusable = base.filePath(candidate);

    RunFolder::Made made = RunFolder::create({ unusable, own });
    const std::unique_ptr<RunFolder> &folder = made.folder;
    const RunFolder::Failure &failure = made.failure;
    QVERIFY(folder);
    QCOMPARE(failure, RunFolder::None);
    QCOMPARE(QFileInfo(folder->path()).path(), own);

    made = RunFolder::create({ unusable });
    QVERIFY(!folder);
    QCOMPARE(failure, RunFolder::CannotCreate);
    QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("gone"))));
}

INSTALLER_TEST_MAIN(TestRunFolder)
#include "tst_runfolder.moc"
