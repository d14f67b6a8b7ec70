// The notes database in a folder of the sidebar: while it is open, neither it, nor its journals,
// nor a folder holding it is trashed or renamed from the sidebar, and the person is told why.
#include "FoldersFixture.h"

#include "../../shell/document/RecordingDialogs.h"
#include "platform/HeldFiles.h"
#include "platform/store/Database.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

using namespace penwick;
using namespace penwick::test;

namespace {

// Opens a real notes database two folders below the root, then adds the root and expands both
// folders, so that the database file and its journal have rows.
class HeldDatabase : public FoldersSection {
protected:
    void SetUp() override
    {
        FoldersSection::SetUp();
        // A real connection, as the notes sections keep one: the database and its journals.
        platform::store::Configuration configuration;
        // The database lies under data/Penwick, so data, data/Penwick and the root are all folders
        // that hold it.
        configuration.filePath = root + "/data/Penwick/penwick.db";
        ASSERT_TRUE(QDir().mkpath(root + "/data/Penwick"));
        platform::store::StoreError error;
        database = platform::store::Database::open(configuration, &error);
        ASSERT_TRUE(database) << error.message.toStdString();
        addRoot();
        for (const QString& folder : { root + "/data", root + "/data/Penwick" })
            list.expandItem(row(folder));
    }
    void TearDown() override
    {
        // The connection is closed before the base fixture's teardown runs.
        database.reset();
        FoldersSection::TearDown();
    }

    RecordingDialogs dialogs;
    std::unique_ptr<platform::store::Database> database;
};

TEST_F(HeldDatabase, ItsFilesAndTheFoldersHoldingItAreNeitherTrashedNorRenamed)
{
    // A -wal journal is expected beside the database while the connection is open.
    const QStringList paths { root + "/data/Penwick/penwick.db", root + "/data/Penwick/penwick.db-wal",
                              root + "/data/Penwick", root + "/data", root };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const FolderItemPtr item = row(path);
        ASSERT_TRUE(item);
        const QString title = item->title();
        dialogs.alerts.clear();

        section->handleDeleteKeyForItem(item);
        // No confirmation is asked; exactly one alert explains the refusal.
        EXPECT_TRUE(confirmations.isEmpty()) << "no deletion is offered";
        ASSERT_EQ(dialogs.alerts.size(), 1);
        EXPECT_EQ(dialogs.alerts[0].messageText, "'" + title + "' cannot be moved to the Trash.");
        EXPECT_TRUE(dialogs.alerts[0].informativeText.contains("the notes would be lost")) << dialogs.alerts[0].informativeText.toStdString();

        // The rename attempt adds a second alert, and nothing moves.
        section->setObjectValue(QStringLiteral("elsewhere"), item);
        ASSERT_EQ(dialogs.alerts.size(), 2);
        EXPECT_EQ(dialogs.alerts[1].messageText, "'" + title + "' cannot be renamed.");

        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(item->fullPath(), path);
        EXPECT_TRUE(host.trashed.isEmpty());
        EXPECT_TRUE(host.moves.isEmpty());
    }
    // No rename took place: nothing named elsewhere exists beside the database.
    EXPECT_FALSE(QFileInfo::exists(root + "/data/Penwick/elsewhere"));
    // The connection still works where it was.
    EXPECT_TRUE(platform::HeldFiles::isHeld(root + "/data/Penwick/penwick.db"));
}

TEST_F(HeldDatabase, OtherItemsBesideItAreTrashedAndRenamedAsBefore)
{
    makeFile(root + "/data/Penwick/other.md", "x");
    const FolderItemPtr data = row(root + "/data/Penwick");
    // other.md is made after the folder was read, so insertChildItemAtPath gives it a row without
    // waiting for the watcher.
    section->insertChildItemAtPath(root + "/data/Penwick/other.md", data, false);
    const FolderItemPtr other = row(root + "/data/Penwick/other.md");
    ASSERT_TRUE(other);
    section->setObjectValue(QStringLiteral("renamed.md"), other);
    EXPECT_TRUE(QFileInfo::exists(root + "/data/Penwick/renamed.md"));
    // notes.md lies outside the database's folders, so it is trashed with no alert.
    section->handleDeleteKeyForItem(row(root + "/notes.md"));
    EXPECT_FALSE(QFileInfo::exists(root + "/notes.md"));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

// A database of another program is recognised by a lock on its -shm file. Every one of its files
// then counts as in use and is refused; once the lock goes, they no longer count as in use.
TEST_F(HeldDatabase, AnotherProgramsDatabaseIsKnownByItsLock)
{
    // Another program's database in WAL mode: it locks the shared-memory file.
    const QString db = root + "/zeta/theirs.db";
    makeFile(db, "x");
    makeFile(db + "-shm", "x");
    makeFile(db + "-wal", "x");
    // The files only exist so far; with no lock on them, they are not in use.
    EXPECT_FALSE(platform::HeldFiles::isInUse(db + "-wal"));
    const int fd = ::open(QFile::encodeName(db + "-shm").constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 120;
    lock.l_len = 1;
    // A read lock on one byte of the -shm file, set without waiting and held through fd until it
    // is closed.
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    for (const QString& path : { db, db + "-wal", db + "-shm" })
        EXPECT_TRUE(platform::HeldFiles::isInUse(path)) << path.toStdString();
    EXPECT_FALSE(platform::HeldFiles::isInUse(root + "/notes.md"));
    list.expandItem(row(root + "/zeta"));
    const FolderItemPtr wal = row(db + "-wal");
    ASSERT_TRUE(wal);
    section->handleDeleteKeyForItem(wal);
    EXPECT_TRUE(QFileInfo::exists(db + "-wal"));
    // One alert, just as for the notes' own database.
    EXPECT_EQ(dialogs.alerts.size(), 1);
    ::close(fd);
    // Closing fd releases the lock, so the journal is no longer in use.
    EXPECT_FALSE(platform::HeldFiles::isInUse(db + "-wal"));
}

} // namespace
