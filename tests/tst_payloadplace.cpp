// Where the offline payload may be read from: only where no other user can
// change a file of it or a folder above it.
#include "install/payloadplace.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks the rules on who may change a payload, first on made-up entries and then on real ones.
// The tests for groups, chains and ACLs pass plain values to the functions, with the system as an
// argument where it matters, so macOS rows also run on Linux and the other way round.
// openPayload() lays out real files, links and folders below a temporary folder, one Layout per
// row. A _data slot fills the table that the slot of the same name reads, and the metatype
// declarations let the tables carry these types.
Q_DECLARE_METATYPE(PlaceEntry)
Q_DECLARE_METATYPE(AclWriter)
Q_DECLARE_METATYPE(PosixAclEntry)
Q_DECLARE_METATYPE(ExtendedAclEntry)

namespace {

// Stands only in the made-up entries; openPayload() runs as whoever started the test.
constexpr uid_t user = 501;
// Also used on the real file system, where root gives entries to this number. Changing an owner by
// number needs no account behind it.
constexpr uid_t otherUser = 65534;

// The result lists the mode second, right after the path, while the parameters have it last. The
// final {} leaves the entry without ACL writers; withAcl() adds them.
PlaceEntry entry(const char *path, uid_t owner, gid_t group, const char *groupName, mode_t mode)
{
    return { path, mode, owner, group, groupName, {} };
}

// Callers give only the permission bits, as in 0755 or 01777, and the type bit is added here. The
// default group has no say unless the mode lets the group write.
PlaceEntry folder(const char *path, uid_t owner, mode_t mode, gid_t group = 0, const char *groupName = "wheel")
{
    return entry(path, owner, group, groupName, S_IFDIR | mode);
}

PlaceEntry file(const char *path, uid_t owner, mode_t mode, gid_t group = 20, const char *groupName = "staff")
{
    return entry(path, owner, group, groupName, S_IFREG | mode);
}

// Takes the entry by value, so a constant shared by several rows stays as it is. Calls can be
// nested: withAcl(withAcl(e, AclWriter::User, 0), AclWriter::User, user) carries two writers.
PlaceEntry withAcl(PlaceEntry entry, AclWriter::Kind kind, quint32 id, const char *name = "")
{
    entry.aclWriters << AclWriter { kind, id, name };
    return entry;
}

// Owned by root and writable by nobody else, so a chain that starts with it is decided by what
// follows.
const PlaceEntry rootFolder = folder("/", 0, 0755);

// What openPayload is given in each row of its table.
enum class Layout {
    RegularFile,
    LinkInSharedFolder, // to a file out of others' reach
    LinkIntoSharedFolder,
    LinkInSafeFolder,
    DanglingLink,
    DotDotAfterLink,
    LinkLoop,
    Links40,
    Links41,
    OtherUsersLinkInStickyFolder,
    FileOthersMayWrite,
    OtherUsersFile,
    FileAclOtherUser,
    FileAclMasked,
    FolderAclOtherUser,
    SearchOnlyFolder,
    Fifo,
    Folder,
    Missing,
    InstallerFolderShared,
    InstallerFolderLinkInSharedFolder,
    InstallerFolderLinkToSystem,
};

} // namespace

// Keeps nothing between tests: the tables carry the cases, and openPayload() makes a new temporary
// folder for each row it runs.
class TestPayloadPlace : public QObject
{
    Q_OBJECT

private slots:
    void administratorsGroup_data();
    void administratorsGroup();
    void chain_data();
    void chain();
    void posixAcl_data();
    void posixAcl();
    void extendedAcl_data();
    void extendedAcl();
    void openPayload_data();
    void openPayload();
};

void TestPayloadPlace::administratorsGroup_data()
{
    // Number and name are judged together and by system. Group 0 counts on macOS but not on Linux,
    // and the name sudo counts on Linux but not on macOS.
    QTest::addColumn<int>("system"); // PlaceSystem
    QTest::addColumn<gid_t>("group");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("administrators");

    const int onLinux = int(PlaceSystem::Linux);
    const int onMacOS = int(PlaceSystem::MacOS);
    QTest::addRow("Linux: sudo") << onLinux << gid_t(27) << QByteArray("sudo") << true;
    QTest::addRow("Linux: wheel") << onLinux << gid_t(10) << QByteArray("wheel") << true;
    // Group 0 is only a group there, which nothing makes its members root.
    QTest::addRow("Linux: group 0") << onLinux << gid_t(0) << QByteArray("root") << false;
    QTest::addRow("Linux: admin") << onLinux << gid_t(115) << QByteArray("admin") << false;
    // An empty name stands for a number the system has no name for; nothing is known about its
    // members, so it doesn't count.
    QTest::addRow("Linux: unknown group") << onLinux << gid_t(4242) << QByteArray() << false;
    QTest::addRow("macOS: group 0") << onMacOS << gid_t(0) << QByteArray("wheel") << true;
    QTest::addRow("macOS: admin") << onMacOS << gid_t(80) << QByteArray("admin") << true;
    QTest::addRow("macOS: sudo") << onMacOS << gid_t(27) << QByteArray("sudo") << false;
    QTest::addRow("macOS: staff") << onMacOS << gid_t(20) << QByteArray("staff") << false;
}

void TestPayloadPlace::administratorsGroup()
{
    QFETCH(int, system);
    QFETCH(gid_t, group);
    QFETCH(QByteArray, name);
    QFETCH(bool, administrators);

    QCOMPARE(isAdministratorsGroup(group, name, PlaceSystem(system)), administrators);
}

void TestPayloadPlace::chain_data()
{
    // The expected value is the path of the first entry that somebody other than root, the
    // installing user or an administrators' group could change. Where several entries are open to
    // others, the one nearest to / is named.
    QTest::addColumn<QList<PlaceEntry>>("chain"); // "/" first, down to the file
    QTest::addColumn<uid_t>("installingUser");
    QTest::addColumn<int>("system"); // PlaceSystem
    QTest::addColumn<QByteArray>("changeable"); // empty: none

    const int onLinux = int(PlaceSystem::Linux);
    const int onMacOS = int(PlaceSystem::MacOS);
    const PlaceEntry app = folder("/Applications/Installer.app", user, 0755, 20, "staff");
    const PlaceEntry script = file("/Applications/Installer.app/install.sh", user, 0755);
    const PlaceEntry applications = folder("/Applications", 0, 0775, 80, "admin");
    // The group may write here, but on macOS its members are administrators, so the whole chain
    // passes.
    QTest::addRow("root:admin 0775 folder, as /Applications")
        << QList<PlaceEntry> { rootFolder, applications, app, script } << user << onMacOS << QByteArray();
    // The very same entries with the other system: admin is no administrators' group on Linux, so
    // the folder is now the answer.
    QTest::addRow("root:admin 0775 folder on Linux") << QList<PlaceEntry> { rootFolder, applications, app, script }
                                                     << user << onLinux << QByteArray("/Applications");
    QTest::addRow("group-writable by a group that is not the administrators'")
        << QList<PlaceEntry> { rootFolder, folder("/Applications", 0, 0775, 20, "staff"), app, script } << user
        << onMacOS << QByteArray("/Applications");
    // One chain for two rows, so that only the system can make the difference.
    const QList<PlaceEntry> opt { rootFolder, folder("/opt", 0, 0775, 0, "root"), file("/opt/install.sh", 0, 0644) };
    QTest::addRow("group-writable by group 0 on macOS") << opt << user << onMacOS << QByteArray();
    QTest::addRow("group-writable by group 0 on Linux") << opt << user << onLinux << QByteArray("/opt");
    QTest::addRow("group-writable by sudo")
        << QList<PlaceEntry> { rootFolder, folder("/opt", 0, 0775, 27, "sudo"), file("/opt/install.sh", 0, 0644) }
        << user << onLinux << QByteArray();
    // A group-writable file follows the same rule as a folder: it passes because admin counts on
    // macOS.
    QTest::addRow("file of the administrators' group, group-writable")
        << QList<PlaceEntry> { rootFolder, folder("/opt", 0, 0755), file("/opt/install.sh", 0, 0664, 80, "admin") }
        << user << onMacOS << QByteArray();

    // In a folder with the sticky bit, anyone may add entries, but only an entry's owner, the
    // folder's owner or root may rename or remove them. The folder can therefore pass although its
    // mode is open to all, and the owner of the next entry decides.
    const PlaceEntry tmp = folder("/tmp", 0, 01777);
    QTest::addRow("sticky /tmp, the user's entry")
        << QList<PlaceEntry> { rootFolder, tmp, folder("/tmp/bundle", user, 0700),
                               file("/tmp/bundle/install.sh", user, 0700) }
        << user << onLinux << QByteArray();
    // The folder /tmp passes and the bundle is named: its owner could swap the file below, even
    // though that file belongs to the user.
    QTest::addRow("sticky /tmp, another user's entry")
        << QList<PlaceEntry> { rootFolder, tmp, folder("/tmp/bundle", otherUser, 0755),
                               file("/tmp/bundle/install.sh", user, 0700) }
        << user << onLinux << QByteArray("/tmp/bundle");
    QTest::addRow("sticky /tmp, another user's file in it")
        << QList<PlaceEntry> { rootFolder, tmp, file("/tmp/install.sh", otherUser, 0755) } << user << onLinux
        << QByteArray("/tmp/install.sh");
    // The sticky bit doesn't bind the folder's own owner, so another user's sticky folder is
    // refused although the entry below it belongs to the user.
    QTest::addRow("sticky, but another user's")
        << QList<PlaceEntry> { rootFolder, tmp, folder("/tmp/shared", otherUser, 01777),
                               folder("/tmp/shared/bundle", user, 0700) }
        << user << onLinux << QByteArray("/tmp/shared");

    // Without the sticky bit, anybody could replace the file by another one, so the folder is
    // named although the file itself is closed to others.
    QTest::addRow("other-writable folder")
        << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0777), file("/srv/install.sh", user, 0755) } << user
        << onLinux << QByteArray("/srv");
    // The last digit of 0757 includes the write bit for others; the folder above passes, so the
    // answer is the file.
    QTest::addRow("other-writable file") << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0755),
                                                                file("/srv/install.sh", user, 0757) }
                                         << user << onLinux << QByteArray("/srv/install.sh");
    // The mode 0755 shuts out everyone but the owner, and the owner is the trouble here: being
    // another user is enough to be refused.
    QTest::addRow("folder owned by another user")
        << QList<PlaceEntry> { rootFolder, folder("/home", 0, 0755), folder("/home/other", otherUser, 0755),
                               file("/home/other/install.sh", user, 0755) }
        << user << onLinux << QByteArray("/home/other");
    QTest::addRow("file owned by another user")
        << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0755), file("/srv/install.sh", otherUser, 0755) } << user
        << onLinux << QByteArray("/srv/install.sh");
    // A chain of a single entry; / gets no exception from the rule on owners.
    QTest::addRow("the root of another user's")
        << QList<PlaceEntry> { folder("/", otherUser, 0755) } << user << onLinux << QByteArray("/");
    QTest::addRow("the installing user is root")
        << QList<PlaceEntry> { rootFolder, folder("/srv", 0, 0755), file("/srv/install.sh", 0, 0700) } << uid_t(0)
        << onLinux << QByteArray();

    // A link's mode is always 0777: only its owner counts, who could replace
    // it in a sticky folder. Its folder is the one before it.
    QTest::addRow("root's link") << QList<PlaceEntry> { rootFolder, entry("/srv", 0, 0, "root", S_IFLNK | 0777),
                                                        file("/srv/install.sh", 0, 0755) }
                                 << user << onLinux << QByteArray();
    // The link's own path is the answer, since its owner may remove it from the sticky folder and
    // put another in its place.
    QTest::addRow("another user's link in a sticky folder")
        << QList<PlaceEntry> { rootFolder, tmp, entry("/tmp/bundle", otherUser, otherUser, "nogroup", S_IFLNK | 0777) }
        << user << onLinux << QByteArray("/tmp/bundle");

    // With an ACL, the mode's group bits are its mask: a file of the sudo
    // group, 0664, may also be written by whom its ACL names.
    const PlaceEntry sudoFile = file("/srv/install.sh", user, 0664, 27, "sudo");
    // Neither this folder nor sudoFile is open to others by its mode, so in the Linux rows below
    // only the added ACL writer can change the answer.
    const PlaceEntry srv = folder("/srv", 0, 0755);
    QTest::addRow("ACL: another user may write the file")
        << QList<PlaceEntry> { rootFolder, srv, withAcl(sudoFile, AclWriter::User, otherUser) } << user << onLinux
        << QByteArray("/srv/install.sh");
    // Root and the installing user are the owners who are accepted anyway, so being named in the
    // ACL gives nobody new a way in.
    QTest::addRow("ACL: root and the user may write the file")
        << QList<PlaceEntry> { rootFolder, srv, withAcl(withAcl(sudoFile, AclWriter::User, 0), AclWriter::User, user) }
        << user << onLinux << QByteArray();
    QTest::addRow("ACL: an administrators' group may write the file")
        << QList<PlaceEntry> { rootFolder, srv, withAcl(sudoFile, AclWriter::Group, 10, "wheel") } << user << onLinux
        << QByteArray();
    // Groups named in an ACL are measured like the owning group of a mode: wheel passes on Linux,
    // in the row above, and users doesn't.
    QTest::addRow("ACL: another group may write the file")
        << QList<PlaceEntry> { rootFolder, srv, withAcl(sudoFile, AclWriter::Group, 100, "users") } << user << onLinux
        << QByteArray("/srv/install.sh");
    QTest::addRow("ACL: group 0 may write the file, on Linux")
        << QList<PlaceEntry> { rootFolder, srv, withAcl(sudoFile, AclWriter::Group, 0, "root") } << user << onLinux
        << QByteArray("/srv/install.sh");
    QTest::addRow("ACL: admin may write the folder, on macOS")
        << QList<PlaceEntry> { rootFolder, withAcl(folder("/srv", 0, 0755), AclWriter::Group, 80, "admin"), script }
        << user << onMacOS << QByteArray();
    // An ACL subject that couldn't be matched to a user or group might be anyone, so it is counted
    // as somebody else.
    QTest::addRow("ACL: someone unknown may write the folder")
        << QList<PlaceEntry> { rootFolder, withAcl(folder("/srv", 0, 0755), AclWriter::Unknown, 0), script } << user
        << onMacOS << QByteArray("/srv");
    // The sticky bit keeps others from renaming an entry, not an ACL's delete.
    QTest::addRow("ACL: another user may write a sticky folder")
        << QList<PlaceEntry> { rootFolder, withAcl(tmp, AclWriter::User, otherUser) } << user << onMacOS
        << QByteArray("/tmp");
}

void TestPayloadPlace::chain()
{
    QFETCH(QList<PlaceEntry>, chain);
    QFETCH(uid_t, installingUser);
    QFETCH(int, system);
    QFETCH(QByteArray, changeable);

    QCOMPARE(firstChangeableEntry(chain, installingUser, PlaceSystem(system)), changeable);
}

void TestPayloadPlace::posixAcl_data()
{
    // An entry is its tag, its id and whether it grants write. The writers expected back carry no
    // name, as the entries hold only numbers.
    QTest::addColumn<QList<PosixAclEntry>>("entries");
    QTest::addColumn<QList<AclWriter>>("writers");

    const PosixAclEntry owner { PosixAclEntry::UserObj, 0, true };
    const PosixAclEntry group { PosixAclEntry::GroupObj, 0, true };
    const PosixAclEntry others { PosixAclEntry::Other, 0, true };
    const PosixAclEntry maskWrite { PosixAclEntry::Mask, 0, true };
    const PosixAclEntry maskRead { PosixAclEntry::Mask, 0, false };
    const PosixAclEntry otherUserWrites { PosixAclEntry::User, otherUser, true };
    const PosixAclEntry otherUserReads { PosixAclEntry::User, otherUser, false };
    const PosixAclEntry usersWrite { PosixAclEntry::Group, 100, true };

    // The owner, the owning group and the others are the mode's to say.
    QTest::addRow("the mode's entries alone") << QList<PosixAclEntry> { owner, group, others } << QList<AclWriter>();
    QTest::addRow("a named user with write")
        << QList<PosixAclEntry> { owner, otherUserWrites, group, maskWrite, others }
        << QList<AclWriter> { { AclWriter::User, otherUser, {} } };
    // The mask caps named entries: write granted by the entry and absent from the mask leaves no
    // write, so the list stays empty.
    QTest::addRow("a named user with write the mask takes away")
        << QList<PosixAclEntry> { owner, otherUserWrites, group, maskRead, others } << QList<AclWriter>();
    // The opposite case: the mask would allow write, but the entry never grants it. Both have to.
    QTest::addRow("a named user without write")
        << QList<PosixAclEntry> { owner, otherUserReads, group, maskWrite, others } << QList<AclWriter>();
    // Comparing lists also compares their order, so the writers have to come out as the entries
    // went in, the user before the group.
    QTest::addRow("a named group and a named user with write")
        << QList<PosixAclEntry> { owner, otherUserWrites, group, usersWrite, maskWrite, others }
        << QList<AclWriter> { { AclWriter::User, otherUser, {} }, { AclWriter::Group, 100, {} } };
}

void TestPayloadPlace::posixAcl()
{
    QFETCH(QList<PosixAclEntry>, entries);
    QFETCH(QList<AclWriter>, writers);

    QCOMPARE(posixAclWriters(entries), writers);
}

void TestPayloadPlace::extendedAcl_data()
{
    // An entry is allow or deny, the kind of subject, its id and the rights. An allow entry with
    // any one of the rights listed below makes its subject a writer.
    QTest::addColumn<QList<ExtendedAclEntry>>("entries");
    QTest::addColumn<QList<AclWriter>>("writers");

    const AclWriter otherWriter { AclWriter::User, otherUser, {} };
    QTest::addRow("none") << QList<ExtendedAclEntry>() << QList<AclWriter>();
    // Besides writing, these rights cover the indirect ways to change an entry: removing it so
    // that another can take its place, rewriting its ACL, or taking over its ownership.
    const struct
    {
        const char *name;
        quint32 permission;
    } changing[] = { { "write", ExtendedAclEntry::WriteData },
                     { "append", ExtendedAclEntry::AppendData },
                     { "delete", ExtendedAclEntry::Delete },
                     { "delete_child", ExtendedAclEntry::DeleteChild },
                     { "writesecurity", ExtendedAclEntry::WriteSecurity },
                     { "chown", ExtendedAclEntry::ChangeOwner } };
    for (const auto &permission : changing)
        QTest::addRow("allow %s", permission.name)
            << QList<ExtendedAclEntry> { { true, AclWriter::User, otherUser, permission.permission } }
            << QList<AclWriter> { otherWriter };
    // Nothing that changes the entry: read, list, search and the like.
    QTest::addRow("allow reading") << QList<ExtendedAclEntry> { { true, AclWriter::User, otherUser, 0 } }
                                   << QList<AclWriter>();
    // A deny entry gives nobody a right, so it adds no writer.
    QTest::addRow("deny write") << QList<ExtendedAclEntry> { { false, AclWriter::User, otherUser,
                                                               ExtendedAclEntry::WriteData } }
                                << QList<AclWriter>();
    // Denied first, allowed after: the allow entry alone refuses.
    QTest::addRow("deny, then allow") << QList<ExtendedAclEntry> {
        { false, AclWriter::User, otherUser, ExtendedAclEntry::WriteData },
        { true, AclWriter::User, otherUser, ExtendedAclEntry::WriteData }
    } << QList<AclWriter> { otherWriter };
    // The unknown subject is handed on instead of being dropped, so that the check of the chain
    // can refuse it.
    QTest::addRow("a group, and someone unknown")
        << QList<ExtendedAclEntry> { { true, AclWriter::Group, 80, ExtendedAclEntry::AppendData },
                                     { true, AclWriter::Unknown, 0, ExtendedAclEntry::DeleteChild } }
        << QList<AclWriter> { { AclWriter::Group, 80, {} }, { AclWriter::Unknown, 0, {} } };
}

void TestPayloadPlace::extendedAcl()
{
    QFETCH(QList<ExtendedAclEntry>, entries);
    QFETCH(QList<AclWriter>, writers);

    QCOMPARE(extendedAclWriters(entries), writers);
}

void TestPayloadPlace::openPayload_data()
{
    // For a refusal, named is the path refused. With no refusal it is the file opened, or empty
    // where the file is left out, and that is not an error.
    QTest::addColumn<int>("layout"); // Layout
    QTest::addColumn<int>("refusal"); // PayloadRefusal::Kind
    QTest::addColumn<QString>("named"); // relative to the test's folder: the refusal's path, or the file opened
    QTest::addColumn<int>("error"); // CannotRead: the system's error number

    const int none = PayloadRefusal::None;
    const int changeable = PayloadRefusal::OthersCanChange;
    const int notRegular = PayloadRefusal::NotRegularFile;
    const int cannotRead = PayloadRefusal::CannotRead;
    QTest::addRow("regular file") << int(Layout::RegularFile) << none << "safe/install.sh" << 0;
    // Anyone could have put it there, or could replace it.
    QTest::addRow("link in a shared folder, to a file out of others' reach")
        << int(Layout::LinkInSharedFolder) << changeable << "shared" << 0;
    QTest::addRow("link to a file in a shared folder")
        << int(Layout::LinkIntoSharedFolder) << changeable << "shared" << 0;
    QTest::addRow("link in a folder that passes, followed")
        << int(Layout::LinkInSafeFolder) << none << "safe/install.sh" << 0;
    QTest::addRow("dangling link: left out") << int(Layout::DanglingLink) << none << QString() << 0;
    // As the system takes ".." after a link: from where the link led.
    QTest::addRow("\"..\" after a link") << int(Layout::DotDotAfterLink) << none << "safe/install.sh" << 0;
    // The loop is reported at the link it was entered by, with the error number the system itself
    // uses for too many links.
    QTest::addRow("links in a loop") << int(Layout::LinkLoop) << cannotRead << "safe/a" << ELOOP;
    // This row and the next pin the limit: link0 to link39 are 40 links and are followed, while
    // link40 would be the 41st and is the one named.
    QTest::addRow("40 links, followed") << int(Layout::Links40) << none << "safe/install.sh" << 0;
    QTest::addRow("41 links") << int(Layout::Links41) << cannotRead << "safe/link40" << ELOOP;
    QTest::addRow("another user's link in a sticky folder")
        << int(Layout::OtherUsersLinkInStickyFolder) << changeable << "sticky/install.sh" << 0;
    QTest::addRow("file others may write") << int(Layout::FileOthersMayWrite) << changeable << "safe/install.sh" << 0;
    QTest::addRow("another user's file") << int(Layout::OtherUsersFile) << changeable << "safe/install.sh" << 0;
    QTest::addRow("ACL letting another user write the file")
        << int(Layout::FileAclOtherUser) << changeable << "safe/install.sh" << 0;
    QTest::addRow("ACL entry whose write the mask takes away")
        << int(Layout::FileAclMasked) << none << "safe/install.sh" << 0;
    QTest::addRow("ACL letting another user write the folder")
        << int(Layout::FolderAclOtherUser) << changeable << "safe" << 0;
    QTest::addRow("folder the user may pass through but not list")
        << int(Layout::SearchOnlyFolder) << none << "safe/passage/install.sh" << 0;
    // Nobody writes to this FIFO. Opening one for reading normally waits for a writer, so the
    // refusal has to come without such a wait or the row would hang.
    QTest::addRow("FIFO") << int(Layout::Fifo) << notRegular << "safe/install.sh" << 0;
    QTest::addRow("folder") << int(Layout::Folder) << notRegular << "safe/install.sh" << 0;
    QTest::addRow("missing: left out") << int(Layout::Missing) << none << QString() << 0;
    // The payload itself lies in the folder that passes here; the installer's own folder is
    // checked as well, and alone brings the refusal.
    QTest::addRow("installer's folder shared") << int(Layout::InstallerFolderShared) << changeable << "shared" << 0;
    QTest::addRow("installer's folder a link in a shared folder")
        << int(Layout::InstallerFolderLinkInSharedFolder) << changeable << "shared" << 0;
    QTest::addRow("installer's folder a link to the system's programs, in a folder that passes")
        << int(Layout::InstallerFolderLinkToSystem) << none << "safe/install.sh" << 0;
}

// On the machine's own file system, below a temporary folder of the test's.
void TestPayloadPlace::openPayload()
{
    QFETCH(int, layout);
    QFETCH(int, refusal);
    QFETCH(QString, named);
    QFETCH(int, error);

    // Some layouts need root and one needs an ordinary user, so no single run covers all the rows;
    // the others are skipped, not failed.
    const bool root = ::geteuid() == 0;
    if (!root && (Layout(layout) == Layout::OtherUsersFile || Layout(layout) == Layout::OtherUsersLinkInStickyFolder))
        QSKIP("only root can give an entry away");
    // With an ACL the mode's group bits are its mask, which lets a named
    // entry write: the group must be the administrators' for the ACL to count.
    const struct group *sudo = ::getgrnam("sudo");
    const bool acl = Layout(layout) == Layout::FileAclOtherUser || Layout(layout) == Layout::FileAclMasked
        || Layout(layout) == Layout::FolderAclOtherUser;
    // Comes before anything is laid out: sudo is null where the group doesn't exist, and the ACL
    // cases below read its number through that pointer.
    if (acl && (!root || !sudo))
        QSKIP("only root can give an entry to the group sudo, which must exist");
    // Root passes through any folder.
    if (root && Layout(layout) == Layout::SearchOnlyFolder)
        QSKIP("root may list any folder");

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // The temporary folder may itself be reached through a link, as /tmp is on macOS. The expected
    // paths are built on the resolved one because the entries are reported where they really lie.
    const QString base = QFileInfo(temporary.path()).canonicalFilePath();
    const QString safe = base + QStringLiteral("/safe");
    const QString shared = base + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(safe) && QDir().mkpath(shared));
    // The mode is set on its own because folders are created with the umask applied, which usually
    // takes away the write for others. There is no sticky bit, so anyone may replace what is
    // inside.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString script = safe + QStringLiteral("/install.sh");
    // Most cases keep this path and the folder below; a case that needs the payload or the
    // installer somewhere else changes one of them.
    QString given = script;
    QString installerFolder = safe;
    // The target is stored as plain text and needn't exist, which the dangling link and the loop
    // use. A relative target is counted from the link's own folder.
    const auto link = [](const QString &target, const QString &at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    // Prints the reason before it turns it into false, since QVERIFY would report only that the
    // call failed.
    const auto aclEntry = [](const QString &path, const QString &entry) {
        const QString failed = addAclEntry(path, entry);
        if (!failed.isEmpty())
            qWarning("%s", qPrintable(failed));
        return failed.isEmpty();
    };
    switch (Layout(layout)) {
    case Layout::RegularFile:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        break;
    case Layout::LinkInSharedFolder:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        // The file lies in the safe folder, but the payload is named through a link that anybody
        // could point elsewhere, so the shared folder is what gets refused.
        given = shared + QStringLiteral("/install.sh");
        QVERIFY(link(script, given));
        break;
    case Layout::LinkIntoSharedFolder:
        given = safe + QStringLiteral("/link.sh");
        QVERIFY(writeFile(shared + QStringLiteral("/install.sh"), "#!/bin/sh\n"));
        QVERIFY(link(shared + QStringLiteral("/install.sh"), given));
        break;
    case Layout::LinkInSafeFolder:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        given = safe + QStringLiteral("/link.sh");
        QVERIFY(link(QStringLiteral("install.sh"), given));
        break;
    case Layout::DanglingLink:
        // The link takes the payload's own name. It leads nowhere, and the expected result is the
        // same as for a missing file.
        QVERIFY(link(QStringLiteral("nothing-here"), script));
        break;
    case Layout::DotDotAfterLink:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QVERIFY(QDir().mkpath(safe + QStringLiteral("/inner/deeper")));
        QVERIFY(link(QStringLiteral("inner/deeper"), safe + QStringLiteral("/jump")));
        // After jump the walk stands in safe/inner/deeper, and two steps up lead to safe, where
        // install.sh is. Shortening the text first would drop jump with the first ".." and look
        // for the file one folder above safe.
        given = safe + QStringLiteral("/jump/../../install.sh");
        break;
    case Layout::LinkLoop:
        QVERIFY(link(QStringLiteral("b"), safe + QStringLiteral("/a")));
        QVERIFY(link(QStringLiteral("a"), safe + QStringLiteral("/b")));
        given = safe + QStringLiteral("/a");
        break;
    case Layout::Links40:
    case Layout::Links41: {
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        // link0 -> link1 -> ... -> install.sh: the last is refused when it
        // is the 41st.
        const int count = Layout(layout) == Layout::Links40 ? 40 : 41;
        // With 40 links, i runs to 39 and link39 points to install.sh. With 41, link39 points to
        // link40, and only that one to the file.
        for (int i = 0; i < count; ++i)
            QVERIFY(link(i + 1 < count ? QStringLiteral("link%1").arg(i + 1) : QStringLiteral("install.sh"),
                         safe + QStringLiteral("/link%1").arg(i)));
        given = safe + QStringLiteral("/link0");
        break;
    }
    case Layout::OtherUsersLinkInStickyFolder: {
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        const QString sticky = base + QStringLiteral("/sticky");
        QVERIFY(QDir().mkdir(sticky));
        // As with the shared folder, the mode is set after creating it so that the umask has no
        // part in it; the leading 1 is the sticky bit.
        QCOMPARE(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
        given = sticky + QStringLiteral("/install.sh");
        QVERIFY(link(script, given));
        // lchown() changes the link itself. chown() would follow it and give away the script,
        // which is a different case.
        QCOMPARE(::lchown(QFile::encodeName(given).constData(), otherUser, otherUser), 0);
        break;
    }
    case Layout::FileOthersMayWrite:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QCOMPARE(::chmod(QFile::encodeName(script).constData(), 0666), 0);
        break;
    case Layout::OtherUsersFile:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QCOMPARE(::chown(QFile::encodeName(script).constData(), otherUser, otherUser), 0);
        break;
    case Layout::FileAclOtherUser:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        // The group comes first: an ACL that lets a named user write makes the mode show group
        // write through its mask. With sudo as the group that is allowed, so only the named user
        // can cause the refusal.
        QCOMPARE(::chown(QFile::encodeName(script).constData(), 0, sudo->gr_gid), 0);
        QVERIFY(aclEntry(script, QStringLiteral("u:%1:rw").arg(otherUser)));
        break;
    case Layout::FileAclMasked:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QCOMPARE(::chown(QFile::encodeName(script).constData(), 0, sudo->gr_gid), 0);
        // The same grant as in the case above, plus a mask that only reads. What is left for the
        // named user is read alone, so the file is opened.
        QVERIFY(aclEntry(script, QStringLiteral("u:%1:rw,m::r").arg(otherUser)));
        break;
    case Layout::FolderAclOtherUser:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QCOMPARE(::chown(QFile::encodeName(safe).constData(), 0, sudo->gr_gid), 0);
        // Write and search on the folder would let that user replace install.sh without touching
        // the file, so the folder is named.
        QVERIFY(aclEntry(safe, QStringLiteral("u:%1:rwx").arg(otherUser)));
        break;
    case Layout::SearchOnlyFolder: {
        const QString passage = safe + QStringLiteral("/passage");
        QVERIFY(QDir().mkdir(passage));
        given = passage + QStringLiteral("/install.sh");
        QVERIFY(writeFile(given, "#!/bin/sh\n"));
        // The owner keeps write and search but not read: the path through the folder works, while
        // opening it for reading fails. The walk down to the file must not depend on listing a
        // folder.
        QCOMPARE(::chmod(QFile::encodeName(passage).constData(), 0311), 0);
        break;
    }
    case Layout::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(script).constData(), 0600), 0);
        break;
    case Layout::Folder:
        QVERIFY(QDir().mkdir(script));
        break;
    case Layout::Missing:
        // Nothing is created, so given names a file that isn't there.
        break;
    case Layout::InstallerFolderShared:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        installerFolder = shared;
        break;
    case Layout::InstallerFolderLinkInSharedFolder:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        installerFolder = shared + QStringLiteral("/MacOS");
        // The link leads to the safe folder, yet the row expects a refusal: the link itself lies
        // where anyone can replace it.
        QVERIFY(link(safe, installerFolder));
        break;
    case Layout::InstallerFolderLinkToSystem:
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        installerFolder = safe + QStringLiteral("/MacOS");
        QVERIFY(link(QStringLiteral("/usr/bin"), installerFolder));
        break;
    }
    // The folder passed through goes with the test's.
    const auto openAgain = qScopeGuard([&] {
        // Declared after the temporary folder, the guard runs before that folder is cleared, which
        // needs to list the contents. It also runs when a failed check leaves the function early.
        if (Layout(layout) == Layout::SearchOnlyFolder)
            ::chmod(QFile::encodeName(safe + QStringLiteral("/passage")).constData(), 0700);
    });

    // The :: picks the free function, as the bare name would find this slot. Both paths go in as
    // laid out, with their links unresolved.
    const OpenedPayload opened = ::openPayload({ given }, installerFolder);
    // An empty name stays empty and doesn't turn into the base folder with a slash, because a file
    // left out is reported with an empty path.
    const QString expected = named.isEmpty() ? QString() : base + QLatin1Char('/') + named;
    QCOMPARE(int(opened.refusal.kind), refusal);
    if (opened.refusal.kind != PayloadRefusal::None) {
        QCOMPARE(opened.refusal.path, expected);
        QCOMPARE(opened.refusal.error, error);
        // A refusal hands out no files at all, so there is no descriptor for the caller to close.
        QCOMPARE(opened.files.size(), 0);
        return;
    }
    // A file left out still has its place in the list, with an empty path and a negative
    // descriptor, so one path given means one entry back.
    QCOMPARE(opened.files.size(), 1);
    QCOMPARE(opened.files.first().path, expected);
    QCOMPARE(opened.files.first().descriptor >= 0, !expected.isEmpty());
    if (opened.files.first().descriptor >= 0) {
        // Hashing reads through the descriptor itself, which shows that it is open for reading and
        // not just a valid number.
        QVERIFY(descriptorSha256(opened.files.first().descriptor).digest.has_value());
        ::close(opened.files.first().descriptor);
    }
}

INSTALLER_TEST_MAIN(TestPayloadPlace)
#include "tst_payloadplace.moc"
