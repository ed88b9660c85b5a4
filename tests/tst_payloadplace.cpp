// Where the offline payload may be read from: only where no other user can
// change a file of it or a folder above it.
#include "install/payloadplace.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(PlaceEntry)

namespace {

constexpr uid_t user = 501;
constexpr uid_t otherUser = 65534;

PlaceEntry entry(const char *path, uid_t owner, gid_t group, const char *groupName, mode_t mode)
{
    return { path, mode, owner, group, groupName };
}

PlaceEntry folder(const char *path, uid_t owner, mode_t mode, gid_t group = 0, const char *groupName = "wheel")
{
    return entry(path, owner, group, groupName, S_IFDIR | mode);
}

PlaceEntry file(const char *path, uid_t owner, mode_t mode, gid_t group = 20, const char *groupName = "staff")
{
    return entry(path, owner, group, groupName, S_IFREG | mode);
}

const PlaceEntry rootFolder = folder("/", 0, 0755);

// What openPayload is given in each row of its table.
enum class Layout {
    RegularFile,
    LinkInSharedFolder, // to a file out of others' reach
    LinkIntoSharedFolder,
    FileOthersMayWrite,
    OtherUsersFile,
    Fifo,
    Folder,
    Missing,
    InstallerFolderShared,
};

} // namespace

class TestPayloadPlace : public QObject
{
    Q_OBJECT

private slots:
    void chain_data();
    void chain();
    void openPayload_data();
    void openPayload();
};

void TestPayloadPlace::chain_data()
{
    QTest::addColumn<QList<PlaceEntry>>("chain"); // "/" first, down to the file
    QTest::addColumn<uid_t>("installingUser");
    QTest::addColumn<QByteArray>("changeable"); // empty: none

    const PlaceEntry app = folder("/Applications/Installer.app", user, 0755, 20, "staff");
    const PlaceEntry script = file("/Applications/Installer.app/install.sh", user, 0755);
    QTest::addRow("root:admin 0775 folder, as /Applications")
        << QList<PlaceEntry> { rootFolder, folder("/Applications", 0, 0775, 80, "admin"), app, script } << user
        << QByteArray();
    QTest::addRow("group-writable by a group that is not the administrators'")
        << QList<PlaceEntry> { rootFolder, folder("/Applications", 0, 0775, 20, "staff"), app, script } << user
        << QByteArray("/Applications");
    QTest::addRow("group-writable by group 0")
        << QList<PlaceEntry> { rootFolder, folder("/opt", 0, 0775, 0, "root"), file("/opt/install.sh", 0, 0644) }
        << user << QByteArray();
    QTest::addRow("group-writable by sudo")
        << QList<PlaceEntry> { rootFolder, folder("/opt", 0, 0775, 27, "sudo"), file("/opt/install.sh", 0, 0644) }
        << user << QByteArray();
    QTest::addRow("file of the administrators' group, group-writable")
        << QList<PlaceEntry> { rootFolder, folder("/opt", 0, 0755), file("/opt/install.sh", 0, 0664, 80, "admin") }
        << user << QByteArray();

    const PlaceEntry tmp = folder("/tmp", 0, 01777);
    QTest::addRow("sticky /tmp, the user's entry")
        << QList<PlaceEntry> { rootFolder, tmp, folder("/tmp/bundle", user, 0700),
                               file("/tmp/bundle/install.sh", user, 0700) }
        << user << QByteArray();
    QTest::addRow("sticky /tmp, another user's entry")
        << QList<PlaceEntry> { rootFolder, tmp, folder("/tmp/bundle", otherUser, 0755),
                               file("/tmp/bundle/install.sh", user, 0700) }
        << user << QByteArray("/tmp/bundle");
    QTest::addRow("sticky /tmp, another user's file in it")
        << QList<PlaceEntry> { rootFolder, tmp, file("/tmp/install.sh", otherUser, 0755) } << user
        << QByteArray("/tmp/install.sh");
    QTest::addRow("sticky, but another user's")
        << QList<PlaceEntry> { rootFolder, tmp, folder("/tmp/shared", otherUser, 01777),
                               folder("/tmp/shared/bundle", user, 0700) }
        << user << QByteArray("/tmp/shared");

    QTest::addRow("other-writable folder")
        << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0777), file("/srv/install.sh", user, 0755) } << user
        << QByteArray("/srv");
    QTest::addRow("other-writable file") << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0755),
                                                                file("/srv/install.sh", user, 0757) }
                                         << user << QByteArray("/srv/install.sh");
    QTest::addRow("folder owned by another user")
        << QList<PlaceEntry> { rootFolder, folder("/home", 0, 0755), folder("/home/other", otherUser, 0755),
                               file("/home/other/install.sh", user, 0755) }
        << user << QByteArray("/home/other");
    QTest::addRow("file owned by another user")
        << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0755), file("/srv/install.sh", otherUser, 0755) } << user
        << QByteArray("/srv/install.sh");
    QTest::addRow("the root of another user's")
        << QList<PlaceEntry> { folder("/", otherUser, 0755) } << user << QByteArray("/");
    QTest::addRow("the installing user is root")
        << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0755), file("/srv/install.sh", 0, 0700) } << uid_t(0)
        << QByteArray();
    // The path checked is the one its links lead to: a link on it was not
    // resolved, or was put there since.
    QTest::addRow("link on the path") << QList<PlaceEntry> { rootFolder, entry("/srv", 0, 0, "root", S_IFLNK | 0777),
                                                             file("/srv/install.sh", 0, 0755) }
                                      << user << QByteArray("/srv");
}

void TestPayloadPlace::chain()
{
    QFETCH(QList<PlaceEntry>, chain);
    QFETCH(uid_t, installingUser);
    QFETCH(QByteArray, changeable);

    QCOMPARE(firstChangeableEntry(chain, installingUser), changeable);
}

void TestPayloadPlace::openPayload_data()
{
    QTest::addColumn<int>("layout"); // Layout
    QTest::addColumn<int>("refusal"); // PayloadRefusal::Kind
    QTest::addColumn<QString>("named"); // relative to the test's folder: the refusal's path, or the file opened

    QTest::addRow("regular file") << int(Layout::RegularFile) << int(PayloadRefusal::None) << "safe/install.sh";
    QTest::addRow("link resolved: in a shared folder, to a file out of others' reach")
        << int(Layout::LinkInSharedFolder) << int(PayloadRefusal::None) << "safe/install.sh";
    QTest::addRow("link resolved: to a file in a shared folder")
        << int(Layout::LinkIntoSharedFolder) << int(PayloadRefusal::OthersCanChange) << "shared";
    QTest::addRow("file others may write")
        << int(Layout::FileOthersMayWrite) << int(PayloadRefusal::OthersCanChange) << "safe/install.sh";
    QTest::addRow("another user's file") << int(Layout::OtherUsersFile) << int(PayloadRefusal::OthersCanChange)
                                         << "safe/install.sh";
    QTest::addRow("FIFO") << int(Layout::Fifo) << int(PayloadRefusal::NotRegularFile) << "safe/install.sh";
    QTest::addRow("folder") << int(Layout::Folder) << int(PayloadRefusal::NotRegularFile) << "safe/install.sh";
    QTest::addRow("missing: left out") << int(Layout::Missing) << int(PayloadRefusal::None) << QString();
    QTest::addRow("installer's folder shared")
        << int(Layout::InstallerFolderShared) << int(PayloadRefusal::OthersCanChange) << "shared";
}

// On the machine's own file system, below a temporary folder of the test's.
void TestPayloadPlace::openPayload()
{
    QFETCH(int, layout);
    QFETCH(int, refusal);
    QFETCH(QString, named);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString base = QFileInfo(temporary.path()).canonicalFilePath();
    const QString safe = base + QStringLiteral("/safe");
    const QString shared = base + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(safe) && QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString script = safe + QStringLiteral("/install.sh");
    QString given = script;
    QString installerFolder = safe;
    switch (Layout(layout)) {
    case Layout::RegularFile:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        break;
    case Layout::LinkInSharedFolder:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        given = shared + QStringLiteral("/install.sh");
        QVERIFY(QFile::link(script, given));
        break;
    case Layout::LinkIntoSharedFolder:
        given = safe + QStringLiteral("/link.sh");
        QVERIFY(writeFile(shared + QStringLiteral("/install.sh"), "#!/bin/sh\n"));
        QVERIFY(QFile::link(shared + QStringLiteral("/install.sh"), given));
        break;
    case Layout::FileOthersMayWrite:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QCOMPARE(::chmod(QFile::encodeName(script).constData(), 0666), 0);
        break;
    case Layout::OtherUsersFile:
        if (::geteuid() != 0)
            QSKIP("only root can give a file away");
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QCOMPARE(::chown(QFile::encodeName(script).constData(), otherUser, otherUser), 0);
        break;
    case Layout::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(script).constData(), 0600), 0);
        break;
    case Layout::Folder:
        QVERIFY(QDir().mkdir(script));
        break;
    case Layout::Missing:
        break;
    case Layout::InstallerFolderShared:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        installerFolder = shared;
        break;
    }

    QList<OpenFile> opened;
    const PayloadRefusal refused = ::openPayload({ given }, installerFolder, opened);
    const QString expected = named.isEmpty() ? QString() : base + QLatin1Char('/') + named;
    QCOMPARE(int(refused.kind), refusal);
    if (refused.kind != PayloadRefusal::None) {
        QCOMPARE(refused.path, expected);
        QCOMPARE(opened.size(), 0);
        return;
    }
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().path, expected);
    QCOMPARE(opened.first().descriptor >= 0, !expected.isEmpty());
    if (opened.first().descriptor >= 0) {
        QVERIFY(descriptorSha256(opened.first().descriptor).digest.has_value());
        ::close(opened.first().descriptor);
    }
}

INSTALLER_TEST_MAIN(TestPayloadPlace)
#include "tst_payloadplace.moc"
