// Changes handed over by the window's thread are written beside it: the window never waits for
// another program's hold, reads show them at once, and they land in order once the file is free,
// or at the next start when the program ends first.
#include "DatabaseHelperProcess.h"
#include "DatabaseTestSupport.h"

#include "Models/ScratchDocument.h"

#include <QDir>

using namespace penwick;
using namespace penwick::platform::store;

namespace {

class QueuedWrites : public penwick::test::DatabaseTest {
protected:
    void SetUp() override
    {
        folder = test::temporaryFolder();
        // As the program sets it up for its window.
        ASSERT_TRUE(RealmSetup::setupInFolder(folder, RealmSetup::Opening::HereWithoutWaiting));
    }

    static ScratchDocument note(const QString& id, const QString& title)
    {
        ScratchDocument n;
        n.setId(id);
        n.setTitle(title);
        n.setCreatedDate(test::utc("2024-03-01T09:00:00.000Z"));
        return n;
    }
    static QStringList titles(const QList<ScratchDocument>& notes)
    {
        QStringList out;
        for (const auto& n : notes)
            out << n.id() + "=" + n.title();
        return out;
    }
    // What the file holds, read by a connection of its own once nobody holds it.
    QStringList storedTitles() const
    {
        StoreError error;
        auto db = Database::open(RealmSetup::configuration(databasePath()), &error);
        EXPECT_TRUE(db) << error.message.toStdString();
        QStringList out;
        if (db)
            for (const auto& values : db->allObjects(ScratchDocument::className()))
                out << values.value("id").toString() + "=" + values.value("title").toString();
        return out;
    }
    QStringList keptFiles() const
    {
        return QDir(folder).entryList({ QStringLiteral("* unsaved changes.json") }, QDir::Files);
    }
};

TEST_F(QueuedWrites, WaitBesideTheWindowWhileAnotherProgramHoldsTheLockAndLandInOrder)
{
    store(QList<ScratchDocument> { note("a", "kept"), note("b", "gone") });
    int told = 0;
    auto token = Realm::observe<ScratchDocument>(nullptr, [&](const StoreChange&) { ++told; });
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    const quint64 waitsBefore = Database::mainThreadLockWaits();
    told = 0;

    QStringList settled;
    std::optional<StoreError> refusal;
    const auto done = [&](const QString& name) {
        return [&settled, name](const std::optional<StoreError>& error) { settled << name + (error ? "!" : ""); };
    };
    // A toggle made twice over, an update of a record still queued, a removal, in this order;
    // and a change of a record that is not there, refused at once.
    EXPECT_FALSE(Realm::queueWrite(RealmChanges().add(note("x", "first")), done("add x")));
    EXPECT_FALSE(Realm::queueWrite(RealmChanges().remove(note("x", "first")), done("remove x")));
    EXPECT_FALSE(Realm::queueWrite(RealmChanges().add(note("x", "again")), done("add x again")));
    EXPECT_FALSE(Realm::queueWrite(RealmChanges().add(note("y", "new")).update(note("y", "renamed"), { "title" }), done("y")));
    EXPECT_FALSE(Realm::queueWrite(RealmChanges().removeObject<ScratchDocument>("b"), done("remove b")));
    refusal = Realm::queueWrite(RealmChanges().add(note("w", "never")).update(note("b", "gone"), { "title" }), done("b"));

    // Shown at once, as if written; the observers heard of each change; nothing waited here.
    EXPECT_EQ(titles(ScratchDocument::fetchAllItems()), (QStringList { "a=kept", "x=again", "y=renamed" }));
    EXPECT_TRUE(Realm::contains<ScratchDocument>("X"));
    EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>("b").has_value());
    EXPECT_EQ(told, 5);
    EXPECT_TRUE(settled.isEmpty());
    EXPECT_EQ(Database::mainThreadLockWaits(), waitsBefore);

    other.release();
    ASSERT_TRUE(test::waitUntil([&] { return settled.size() == 5; }));
    EXPECT_EQ(settled, (QStringList { "add x", "remove x", "add x again", "y", "remove b" }));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code, StoreErrorCode::Invalid);
    EXPECT_EQ(storedTitles(), (QStringList { "a=kept", "x=again", "y=renamed" }));
    EXPECT_EQ(titles(ScratchDocument::fetchAllItems()), (QStringList { "a=kept", "x=again", "y=renamed" }));
    EXPECT_EQ(Database::mainThreadLockWaits(), waitsBefore);
    EXPECT_TRUE(keptFiles().isEmpty());
}

TEST_F(QueuedWrites, StillWaitingAtTheEndAreKeptAndWrittenAtTheNextStart)
{
    store(QList<ScratchDocument> { note("a", "old") });
    {
        test::DatabaseLockHolder other(folder);
        ASSERT_TRUE(other.isLocked());
        ASSERT_FALSE(Realm::queueWrite(RealmChanges().add(note("k", "typed while held")).update(note("a", "renamed"), { "title" })));
        ASSERT_FALSE(Realm::queueWrite(RealmChanges().removeObject<ScratchDocument>("k")));
        ASSERT_FALSE(Realm::queueWrite(RealmChanges().add(note("k", "typed last"))));
        // The end of the program: a few more tries, then the file keeps them.
        RealmSetup::close();
        EXPECT_EQ(keptFiles().size(), 1);
    }
    EXPECT_EQ(storedTitles(), (QStringList { "a=old" }));

    ASSERT_TRUE(RealmSetup::setupInFolder(folder, RealmSetup::Opening::HereWithoutWaiting));
    // Shown from the first read on, and written soon after.
    EXPECT_EQ(titles(ScratchDocument::fetchAllItems()), (QStringList { "a=renamed", "k=typed last" }));
    ASSERT_TRUE(test::waitUntil([&] { return keptFiles().isEmpty(); }));
    Realm::waitForQueuedWrites();
    EXPECT_EQ(storedTitles(), (QStringList { "a=renamed", "k=typed last" }));
}

} // namespace
