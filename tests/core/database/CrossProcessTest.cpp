// Two programs on one database file: each hears of the other's commits, and concurrent
// writers lose nothing.
#include "DatabaseTestSupport.h"

#include "Models/ScratchDocument.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>

using namespace penwick;
using namespace penwick::platform::store;

namespace {

class CrossProcess : public penwick::test::DatabaseTest {
protected:
    // Starts the helper program with the given arguments; a failed start is only an EXPECT, so the
    // process is still returned and the test goes on to finish(), which then reports it.
    std::unique_ptr<QProcess> startHelper(const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(PENWICK_DATABASE_HELPER));
        process->setArguments(args);
        // Standard error is kept apart so that only the helper's printed lines reach finish(), and
        // error text shows only in the exit-code failure message.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start();
        EXPECT_TRUE(process->waitForStarted(60000)) << process->errorString().toStdString();
        return process;
    }
    static QStringList finish(QProcess& process)
    {
        // Polls up to 60 s for the helper to end, then checks for a normal exit with code 0.
        EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Empty lines are dropped, so output "changed 1\nfrom the test\n" gives exactly { "changed
        // 1", "from the test" }.
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(CrossProcess, OtherProcessHearsOfThisProcesssCommit)
{
    auto helper = startHelper({ QStringLiteral("wait-change"), folder });
    // Waits for the helper's "ready" before committing, so its observation is in place and cannot
    // miss the commit; a helper that dies early ends the wait at once.
    ASSERT_TRUE(test::waitUntil([&] { return helper->canReadLine() || helper->state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(helper->readLine().trimmed(), QByteArray("ready"));

    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(QStringLiteral("from the test"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    const QStringList lines = finish(*helper);
    // The helper prints the scratch-note count it fetched, then each title.
    EXPECT_EQ(lines, (QStringList { QStringLiteral("changed 1"), QStringLiteral("from the test") }));
}

TEST_F(CrossProcess, ThisProcessHearsOfTheOtherProcesssCommit)
{
    QList<StoreChange> heard;
    // The observer is set up before the helper starts, so the helper's single commit cannot come
    // before it.
    auto token = Realm::observe<ScratchDocument>(nullptr, [&](const StoreChange& c) { heard << c; });
    // The helper titles its notes prefix plus index, so a count of 1 and prefix "elsewhere " give
    // the title "elsewhere 0".
    auto helper = startHelper({ QStringLiteral("write"), folder, QStringLiteral("1"), QStringLiteral("elsewhere ") });
    ASSERT_TRUE(test::waitUntil([&] { return !heard.isEmpty(); }, 60000));
    // external marks a commit made by another process, not by this one.
    EXPECT_TRUE(heard[0].external);
    const auto notes = ScratchDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].title(), QStringLiteral("elsewhere 0"));
    finish(*helper);
}

// A program that writes the file with plain SQL counts no change: it is heard all the same, with
// every class named, since what it touched is unknown.
TEST_F(CrossProcess, ThisProcessHearsOfAnotherProgramsPlainDelete)
{
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(QStringLiteral("to go"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    QList<StoreChange> heard;
    // Observing starts after this process's own write, so what is heard should be the helper's
    // delete.
    auto token = Realm::observe<ScratchDocument>(nullptr, [&](const StoreChange& c) { heard << c; });
    auto helper = startHelper({ QStringLiteral("delete-scratch-plainly"), folder, note.id() });
    // The helper has exited with "done" only after its DELETE changed exactly one row.
    EXPECT_EQ(finish(*helper), QStringList { QStringLiteral("done") });
    ASSERT_TRUE(test::waitUntil([&] { return !heard.isEmpty(); }, 60000));
    EXPECT_TRUE(heard[0].external);
    EXPECT_TRUE(heard[0].classNames.contains(QStringLiteral("ScratchDocument")));
    // ShadowDocument is named too although only a scratch note was deleted.
    EXPECT_TRUE(heard[0].classNames.contains(QStringLiteral("ShadowDocument")));
    EXPECT_TRUE(ScratchDocument::fetchAllItems().isEmpty());
}

TEST_F(CrossProcess, ConcurrentWritersInTwoProcessesLoseNothing)
{
    const int perWriter = 1000;
    // The helper writes while the loop below runs, so the two processes contend for each write.
    auto helper = startHelper({ QStringLiteral("write"), folder, QString::number(perWriter), QStringLiteral("helper ") });
    // This process writes its share at the same time, one transaction per record.
    for (int i = 0; i < perWriter; ++i) {
        ScratchDocument note;
        note.setId(makeRecordId());
        note.setTitle(QStringLiteral("test %1").arg(i));
        const auto error = Realm::write([&](RealmTransaction& tx) { tx.add(note); });
        // Stops at the first failed write and shows its message.
        ASSERT_FALSE(error) << error->message.toStdString();
    }
    const QStringList helperOutput = finish(*helper);
    EXPECT_EQ(helperOutput, QStringList { QStringLiteral("done") });

    const auto notes = ScratchDocument::fetchAllItems();
    // Both writers store perWriter records each, 2000 in all; the title set then shows that none
    // was lost or overwritten.
    EXPECT_EQ(notes.size(), 2 * perWriter);
    QSet<QString> titles;
    for (const auto& n : notes)
        titles.insert(n.title());
    for (int i = 0; i < perWriter; ++i) {
        EXPECT_TRUE(titles.contains(QStringLiteral("test %1").arg(i))) << i;
        EXPECT_TRUE(titles.contains(QStringLiteral("helper %1").arg(i))) << i;
    }
}

// A second connection of this process (the note writer opens one at the first note saved)
// must leave the first one's lock in place; without it, the next connection to close in any
// other program takes itself for the last and deletes the journal this process still writes to.
TEST_F(CrossProcess, AnotherProgramClosingKeepsTheJournalOfAProcessWithTwoConnections)
{
    store(QList<ScratchDocument> { [] {
        ScratchDocument note;
        note.setId(makeRecordId());
        note.setTitle(QStringLiteral("before"));
        return note;
    }() });
    StoreError error;
    // A second connection on the same file, beside the one Realm::database() holds.
    auto second = Database::open(RealmSetup::configuration(databasePath()), &error);
    ASSERT_TRUE(second) << error.message.toStdString();

    auto visitor = startHelper({ QStringLiteral("list"), folder });
    // The visitor opens, reads and closes its own connection; the journal must outlive that close.
    EXPECT_EQ(finish(*visitor), (QStringList { QStringLiteral("before"), QStringLiteral("done") }));
    EXPECT_TRUE(QFileInfo::exists(databasePath() + QStringLiteral("-wal")));

    // One write through each connection; a fresh reader must then see both, along with the note
    // stored before.
    for (Database* connection : { Realm::database(), second.get() }) {
        const QString title = connection == second.get() ? QStringLiteral("second") : QStringLiteral("first");
        ASSERT_FALSE(connection->write([&](WriteTransaction& tx) {
            ScratchDocument note;
            note.setId(makeRecordId());
            note.setTitle(title);
            tx.put(ScratchDocument::className(), note.toObjectValues());
        }));
    }
    auto reader = startHelper({ QStringLiteral("list"), folder });
    QStringList titles = finish(*reader);
    // Sorted, because the order of the helper's list is not checked; "done" falls among the
    // titles.
    titles.sort();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("before"), QStringLiteral("done"), QStringLiteral("first"), QStringLiteral("second") }));
}

TEST_F(CrossProcess, ProgramsStartingTogetherOnANewFileBothSetItUp)
{
    // A folder where no database exists yet, so the three helpers started back to back all find a
    // new file to set up.
    const QString fresh = QDir(test::temporaryFolder()).filePath(QStringLiteral("new/Penwick"));
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (const char* prefix : { "a", "b", "c" })
        helpers.push_back(startHelper({ QStringLiteral("write"), fresh, QStringLiteral("100"), QString::fromLatin1(prefix) }));
    for (auto& helper : helpers)
        EXPECT_EQ(finish(*helper), QStringList { QStringLiteral("done") });
    // This process opens the file only after all three helpers are done, then checks its schema
    // version and that every note is there.
    ASSERT_TRUE(RealmSetup::setupInFolder(fresh));
    EXPECT_EQ(Realm::database()->storedSchemaVersion(), 3u);
    EXPECT_EQ(ScratchDocument::fetchAllItems().size(), 300);
}

} // namespace
