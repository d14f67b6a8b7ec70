// The notes database that this process has open, named as a file in every way a person can
// name one: opened as a document, listed (its type and icon), dropped, saved over. SQLite's
// locks belong to the process and the file, so a single descriptor opened and closed on the
// file elsewhere drops them, and the next program to close its own connection deletes the
// journal under this one. Each step must leave the lock and the journals in place.

#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "TextEditor/DragAndDrop.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileIcons.h"
#include "platform/document/DocumentTypes.h"
#include "platform/document/FileWrapper.h"
#include "shell/TVXDocument.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace penwick;
using platform::DocumentTypes;

namespace {

class HeldDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::temporaryFolder() + QStringLiteral("/Penwick");
        ASSERT_TRUE(RealmSetup::setupInFolder(folder));
        ASSERT_TRUE(hasJournals()) << "the database runs with a write-ahead log";
        ASSERT_TRUE(holdsLock()) << "an open connection holds a lock on the file";
    }
    void TearDown() override { RealmSetup::close(); }

    QString databasePath() const { return folder + QStringLiteral("/penwick.db"); }

    // Whether this process's connection still holds its lock on the database file.
    bool holdsLock() const
    {
        return test::holdsPosixLock(::getpid(), databasePath());
    }
    bool hasJournals() const
    {
        return QFileInfo::exists(databasePath() + QStringLiteral("-wal")) && QFileInfo::exists(databasePath() + QStringLiteral("-shm"));
    }
    // Another program opens the database and closes it again, as PenwickMini quitting or the
    // sqlite3 command does.
    void anotherProgramOpensAndCloses()
    {
        QProcess helper;
        helper.start(QStringLiteral(PENWICK_DATABASE_HELPER), { QStringLiteral("list"), folder });
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardOutput().toStdString();
    }
    void expectHeld(const char* step)
    {
        SCOPED_TRACE(step);
        EXPECT_TRUE(holdsLock()) << "the lock is dropped";
        ASSERT_NO_FATAL_FAILURE(anotherProgramOpensAndCloses());
        EXPECT_TRUE(hasJournals()) << "the journals are deleted under the connection";
        EXPECT_TRUE(holdsLock());
    }

    // The names a person may give the file: its path, another spelling, a link and a hard link
    // from elsewhere, and its journals.
    QStringList spellings()
    {
        const QString elsewhere = test::temporaryFolder();
        const QString link = elsewhere + QStringLiteral("/notes.db");
        const QString hardLink = elsewhere + QStringLiteral("/hard.db");
        const QString walLink = elsewhere + QStringLiteral("/log");
        EXPECT_TRUE(QFile::link(databasePath(), link));
        EXPECT_EQ(::link(QFile::encodeName(databasePath()).constData(), QFile::encodeName(hardLink).constData()), 0);
        EXPECT_TRUE(QFile::link(databasePath() + QStringLiteral("-wal"), walLink));
        return { databasePath(), folder + QStringLiteral("/../Penwick/./penwick.db"), link, hardLink, walLink,
            databasePath() + QStringLiteral("-shm") };
    }

    QString folder;
};

TEST_F(HeldDatabase, OpeningListingAndDroppingItKeepEveryLockAndJournal)
{
    for (const QString& path : spellings()) {
        SCOPED_TRACE(path.toStdString());

        // Opened as a document: refused, with the reason.
        {
            TVXDocument document;
            std::optional<platform::DocumentError> error;
            EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(path), DocumentTypes::typeOfFile(path), &error));
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->message.contains(QStringLiteral("is a database that"))) << error->message.toStdString();
        }
        expectHeld("opened as a document");

        // Listed: the sidebar's and Quick Open's icons, the file dialogs' icons and type names.
        EXPECT_FALSE(platform::iconForFile(path).isNull());
        EXPECT_FALSE(platform::iconForFileKind(path, false).isNull());
        EXPECT_FALSE(platform::fileDialogIconProvider()->icon(QFileInfo(path)).isNull());
        EXPECT_FALSE(platform::fileDialogIconProvider()->type(QFileInfo(path)).isEmpty());
        expectHeld("listed");

        // Dropped on the editor: told apart from images without being read.
        EXPECT_EQ(dragdrop::sortDroppedFiles({ path }).others, QStringList { path });
        expectHeld("dropped");

        // Saved over: refused, and the file is the database still.
        const auto failure = platform::writeFileAtomically(path, "text");
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->reason.contains(QStringLiteral("is a database that")));
        EXPECT_TRUE(writeToFile(QStringLiteral("text"), path, false).has_value());
        expectHeld("saved over");
    }
    EXPECT_EQ(QFileInfo(databasePath()).size() % 4096, 0) << "the database was not written over";
}

TEST_F(HeldDatabase, OtherFilesBesideItAreReadAsBefore)
{
    const QString other = folder + QStringLiteral("/penwick.db.md");
    ASSERT_FALSE(platform::writeFileAtomically(other, "# notes\n").has_value());
    std::optional<platform::DocumentError> error;
    TVXDocument document;
    EXPECT_TRUE(document.readFromURL(QUrl::fromLocalFile(other), DocumentTypes::typeOfFile(other), &error));
    EXPECT_EQ(document.contents(), QStringLiteral("# notes\n"));
    expectHeld("a file beside it");
}

TEST_F(HeldDatabase, AClosedDatabaseIsAFileAgain)
{
    RealmSetup::close();
    EXPECT_TRUE(platform::FileWrapper::fromPath(databasePath()).has_value());
}

} // namespace
