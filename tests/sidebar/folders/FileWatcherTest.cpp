// The recursive watcher on real temporary folders.
#include "FolderFixtures.h"
#include "sidebar/FileWatcher.h"

#include "../support/QtPrinters.h"
#include "platform/FileWatchEngine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace penwick;
using penwick::test::makeFile;
using penwick::test::makeFolder;
using penwick::test::waitUntil;

namespace {

using Event = std::pair<QString, quint32>;

// A watcher that writes down what it is told, batch by batch.
class Recording {
public:
    // Each change reaches the callback and is appended to `current`; the batch-end handler below
    // moves `current` into `batches`. The tests read only `batches`, so a change counts only once
    // its batch has ended.
    explicit Recording(const QString& path)
        : watcher(path, [this](const QString& changed, quint32 flags) { current.emplace_back(changed, flags); }, 0.05)
    {
        // std::exchange hands the finished batch to `batches` and leaves `current` empty, so every
        // batch starts from nothing and no event lands in two batches.
        watcher.setBatchEndHandler([this] { batches.push_back(std::exchange(current, {})); });
    }

    // Every test asserts this before touching files, because changes made before the watcher
    // reports ready are not counted on.
    bool ready() { return waitUntil([&] { return watcher.isReady(); }); }

    // Flattens the finished batches in arrival order; events still in `current` are left out.
    std::vector<Event> all() const
    {
        std::vector<Event> out;
        for (const auto& batch : batches)
            out.insert(out.end(), batch.begin(), batch.end());
        return out;
    }
    // A flag of 0 matches any event on the path; otherwise one shared bit is enough. For example,
    // the mask ItemCreated | ItemIsDirectory also matches a plain file whose flags hold only
    // ItemCreated.
    bool saw(const QString& path, quint32 flag = 0) const
    {
        for (const Event& event : all()) {
            if (event.first == path && (!flag || (event.second & flag)))
                return true;
        }
        return false;
    }
    bool waitFor(const QString& path, quint32 flag = 0) { return waitUntil([&] { return saw(path, flag); }); }

    FileWatcher watcher;
    std::vector<Event> current;
    std::vector<std::vector<Event>> batches;
};

class Watcher : public ::testing::Test {
protected:
    // Every test starts in a fresh temporary folder whose root holds existing/inner, so the
    // watcher begins with three folders: root, existing and existing/inner.
    void SetUp() override
    {
        base = test::temporaryFolder();
        root = base + "/root";
        makeFolder(root + "/existing/inner");
    }
    QString base;
    QString root;
};

TEST_F(Watcher, ACreateAModifyAndADeleteComeAsOneBatchInOrder)
{
    Recording rec(root);
    ASSERT_TRUE(rec.ready());
    ASSERT_TRUE(makeFile(root + "/a.txt", "x"));
    ASSERT_TRUE(QFile::remove(root + "/a.txt"));
    // Waiting for exactly one batch shows that the create, the modify and the delete were
    // delivered together and not split across batches.
    ASSERT_TRUE(waitUntil([&] { return rec.batches.size() == 1; }));
    const std::vector<Event> expected {
        { root + "/a.txt", FileWatcher::ItemCreated },
        { root + "/a.txt", FileWatcher::ItemModified },
        { root + "/a.txt", FileWatcher::ItemRemoved },
    };
    // Whole events are compared, flags included, so an extra bit on any of the three fails the
    // test.
    EXPECT_EQ(rec.batches.front(), expected);
}

TEST_F(Watcher, AFileMadeAtOnceInNewFoldersIsReported)
{
    Recording rec(root);
    ASSERT_TRUE(rec.ready());
    ASSERT_TRUE(makeFile(root + "/x/y/f.md", "text"));
    // makeFile makes x and y along with the file, so the watcher must report x as a new directory
    // and then find the file that is already inside y.
    EXPECT_TRUE(rec.waitFor(root + "/x", FileWatcher::ItemCreated | FileWatcher::ItemIsDirectory));
    EXPECT_TRUE(rec.waitFor(root + "/x/y/f.md", FileWatcher::ItemCreated));
    // And later changes inside them too.
    ASSERT_TRUE(makeFile(root + "/x/y/g.md"));
    EXPECT_TRUE(rec.waitFor(root + "/x/y/g.md", FileWatcher::ItemCreated));
}

TEST_F(Watcher, AFolderRenamedInTheTreeReportsLaterWritesUnderItsNewPath)
{
    Recording rec(root);
    ASSERT_TRUE(rec.ready());
    ASSERT_TRUE(QDir().rename(root + "/existing", root + "/moved"));
    ASSERT_TRUE(rec.waitFor(root + "/moved", FileWatcher::ItemRenamed));
    // A rename is reported at both ends, the old path and the new one, each with ItemRenamed.
    EXPECT_TRUE(rec.saw(root + "/existing", FileWatcher::ItemRenamed));
    ASSERT_TRUE(makeFile(root + "/moved/inner/new.md"));
    EXPECT_TRUE(rec.waitFor(root + "/moved/inner/new.md", FileWatcher::ItemCreated));
    // Writes after the rename must be reported only under the new path, never under the old one.
    EXPECT_FALSE(rec.saw(root + "/existing/inner/new.md"));
}

TEST_F(Watcher, ASubtreeMovedInIsWatchedAndOneMovedOutGoesSilent)
{
    // The subtree exists before the watcher does, so its contents can only be reported through the
    // move into root.
    makeFile(base + "/outside/p/q.md");
    Recording rec(root);
    ASSERT_TRUE(rec.ready());
    ASSERT_TRUE(QDir().rename(base + "/outside", root + "/in"));
    ASSERT_TRUE(rec.waitFor(root + "/in/p/q.md", FileWatcher::ItemCreated));
    EXPECT_TRUE(rec.saw(root + "/in/p", FileWatcher::ItemCreated | FileWatcher::ItemIsDirectory));
    ASSERT_TRUE(makeFile(root + "/in/p/r.md"));
    ASSERT_TRUE(rec.waitFor(root + "/in/p/r.md", FileWatcher::ItemCreated));

    ASSERT_TRUE(QDir().rename(root + "/in", base + "/away"));
    // The second move of "in" is the one out of the tree.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Event> events = rec.all();
        // Exact equality, flags included: the move in and the move out each give one ItemRenamed |
        // ItemIsDirectory event for root/in, so a count of 2 means the move out has been seen.
        return std::count(events.begin(), events.end(), Event { root + "/in", FileWatcher::ItemRenamed | FileWatcher::ItemIsDirectory }) == 2;
    }));
    // The watched set is back to the three folders from SetUp, so the watches taken for in and
    // in/p were dropped.
    EXPECT_EQ(rec.watcher.watchedFolderCount(), 3); // root, existing, existing/inner
    ASSERT_TRUE(makeFile(base + "/away/p/silent.md"));
    // The marker is written after silent.md and is waited for, so the check on every recorded
    // event below runs only once the later change has arrived.
    ASSERT_TRUE(makeFile(root + "/marker"));
    ASSERT_TRUE(rec.waitFor(root + "/marker"));
    for (const Event& event : rec.all())
        EXPECT_FALSE(event.first.contains("silent")) << event.first.toStdString();
}

TEST_F(Watcher, DeletingTheRootReportsItAndNothingArrivesAfterClose)
{
    Recording rec(root);
    // A second watcher on the same root shows that each change really happened and was reported,
    // so rec's empty record means close stopped all of rec's reports.
    Recording witness(root);
    ASSERT_TRUE(rec.ready());
    ASSERT_TRUE(witness.ready());
    rec.watcher.close();
    ASSERT_TRUE(makeFile(root + "/after-close"));
    ASSERT_TRUE(witness.waitFor(root + "/after-close"));
    EXPECT_TRUE(rec.all().empty());

    ASSERT_TRUE(QDir(root).removeRecursively());
    // Removing the root itself is reported at the root's path with RootChanged.
    EXPECT_TRUE(witness.waitFor(root, FileWatcher::RootChanged));
    EXPECT_TRUE(rec.all().empty());
}

TEST_F(Watcher, TwoWatchersOnOneRootShareWatchesAndClosingOneKeepsTheOther)
{
    auto first = std::make_unique<Recording>(root);
    Recording second(root);
    ASSERT_TRUE(first->ready());
    ASSERT_TRUE(second.ready());
    // A negative result means the folder has no watch; -1 is what an unwatched folder gives in the
    // last test.
    const int watch = second.watcher.watchOfFolder(root);
    ASSERT_GE(watch, 0);
    EXPECT_EQ(first->watcher.watchOfFolder(root), watch);
    // Both watchers hold the same watch in the shared engine, which counts one reference for each
    // holder.
    EXPECT_EQ(platform::FileWatchEngine::shared().referenceCount(watch), 2);

    // Destroying one watcher releases only its own reference, and the other watcher keeps
    // receiving changes in nested folders.
    first.reset();
    EXPECT_EQ(platform::FileWatchEngine::shared().referenceCount(watch), 1);
    ASSERT_TRUE(makeFile(root + "/existing/inner/still.md"));
    EXPECT_TRUE(second.waitFor(root + "/existing/inner/still.md", FileWatcher::ItemCreated));
}

TEST_F(Watcher, AnOverflowIsLoggedAndEveryFileMadeIsReportedOnce)
{
    // This is the kernel's per-instance limit on queued inotify events, read from procfs.
    QFile limits(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const int queueLimit = limits.readAll().trimmed().toInt();
    ASSERT_GT(queueLimit, 0);

    Recording rec(root);
    ASSERT_TRUE(rec.ready());
    testing::internal::CaptureStdout();
    // Two events per file (made, closed): the queue overflows long before the loop runs again.
    const int files = queueLimit / 2 + 500;
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(makeFile(root + QString("/f%1").arg(i)));

    std::map<QString, int> created;
    auto count = [&] {
        created.clear();
        for (const Event& event : rec.all()) {
            if (event.second & FileWatcher::ItemCreated)
                ++created[event.first];
        }
        return int(created.size());
    };
    // A longer wait than the default, because after an overflow the tree has to be caught up
    // again.
    const bool all = waitUntil([&] { return count() == files; }, 20000);
    const QString output = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(all) << count() << " of " << files;
    // Even after an overflow, each file must be reported as created exactly once, with no
    // duplicates.
    for (const auto& [path, times] : created)
        EXPECT_EQ(times, 1) << path.toStdString();
    EXPECT_TRUE(output.contains("overflowed")) << output.toStdString();
    // The catch-up after the overflow must not report the root itself as newly created.
    EXPECT_FALSE(rec.saw(root, FileWatcher::ItemCreated));
}

TEST_F(Watcher, ATildePathWatchesTheExpandedPath)
{
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is changed only while the watcher is built, so the tilde is expanded then; path() keeps
    // the text as given and watchedPath() gives the expanded form.
    qputenv("HOME", base.toLocal8Bit());
    Recording rec(QStringLiteral("~/root"));
    qputenv("HOME", oldHome);
    EXPECT_EQ(rec.watcher.path(), "~/root");
    EXPECT_EQ(rec.watcher.watchedPath(), root);
    ASSERT_TRUE(rec.ready());
    ASSERT_TRUE(makeFile(root + "/t.md"));
    EXPECT_TRUE(rec.waitFor(root + "/t.md", FileWatcher::ItemCreated));
}

} // namespace

// The big tree is built outside root before the watcher exists, so all of it arrives through a
// single move.
TEST_F(Watcher, ABigTreeMovedInIsWatchedWholeAndMovedOutGivesItsWatchesBack)
{
    // More folders than are taken in one turn, and more than are given back in place.
    for (int i = 0; i < 4200; ++i)
        ASSERT_TRUE(makeFolder(base + QStringLiteral("/big/d%1").arg(i)));
    Recording rec(root);
    ASSERT_TRUE(rec.ready());
    platform::FileWatchEngine& engine = platform::FileWatchEngine::shared();
    const int before = engine.watchCount();

    ASSERT_TRUE(QDir().rename(base + "/big", root + "/big"));
    // 3 folders from SetUp + big + 4200 subfolders = 4204 watched folders.
    ASSERT_TRUE(waitUntil([&] { return rec.watcher.watchedFolderCount() == 3 + 4201; }, 60000)) << rec.watcher.watchedFolderCount();
    ASSERT_TRUE(makeFile(root + "/big/d4199/deep.md"));
    ASSERT_TRUE(rec.waitFor(root + "/big/d4199/deep.md", FileWatcher::ItemCreated));

    ASSERT_TRUE(QDir().rename(root + "/big", base + "/away"));
    // Returning to the engine's count from before the move in shows that every watch taken for big
    // was released, not only dropped from this watcher's list.
    ASSERT_TRUE(waitUntil([&] { return rec.watcher.watchedFolderCount() == 3 && engine.watchCount() == before; }, 60000))
        << rec.watcher.watchedFolderCount() << " watched, the engine holds " << engine.watchCount() << " of " << before;
    ASSERT_TRUE(makeFile(base + "/away/d1/silent.md"));
    ASSERT_TRUE(makeFile(root + "/marker"));
    ASSERT_TRUE(rec.waitFor(root + "/marker"));
    for (const Event& event : rec.all())
        EXPECT_FALSE(event.first.contains("silent")) << event.first.toStdString();
}

// The root folder replaced faster than a batch: its path is watched again, the new folder's
// changes arrive, and the old folder, moved elsewhere, tells nothing under the root's paths.
TEST_F(Watcher, ARootReplacedWithinABatchIsWatchedAgainAtItsPath)
{
    struct Case {
        const char* name;
        bool moveAside; // else deleted
    };
    // The root is lost in two ways: removed outright, or renamed aside, where its old folder lives
    // on elsewhere.
    const Case cases[] = { { "deleted and made again", false }, { "moved aside and made again", true } };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString r = base + QString("/case%1/R").arg(++n);
        const QString old = base + QString("/case%1/R.old").arg(n);
        ASSERT_TRUE(makeFolder(r + "/inner"));
        Recording rec(r);
        ASSERT_TRUE(rec.ready());
        // The watch id of the first root, compared later with the watch on its replacement.
        const int before = rec.watcher.watchOfFolder(r);
        ASSERT_GE(before, 0);
        ASSERT_TRUE(c.moveAside ? QDir().rename(r, old) : QDir(r).removeRecursively());
        ASSERT_TRUE(makeFolder(r));
        // Reported with the new folder under watch.
        EXPECT_TRUE(waitUntil([&] {
            int reports = 0;
            for (const Event& event : rec.all())
                reports += event.first == r && (event.second & FileWatcher::RootChanged) ? 1 : 0;
            // The test waits for two or more RootChanged reports at r, and for r to be under watch
            // again.
            return reports >= 2 && rec.watcher.watchOfFolder(r) >= 0;
        }));
        // A different id shows that the new folder got a watch of its own and did not keep the old
        // one.
        EXPECT_NE(rec.watcher.watchOfFolder(r), before);
        if (c.moveAside)
            ASSERT_TRUE(makeFile(old + "/inner/leak.md"));
        ASSERT_TRUE(makeFile(r + "/fresh.md"));
        EXPECT_TRUE(rec.waitFor(r + "/fresh.md", FileWatcher::ItemCreated));
        EXPECT_FALSE(rec.saw(r + "/inner/leak.md")) << "the moved folder still reports at the root's paths";
        // The new root was made without inner, so no watch from the old tree may remain at
        // r/inner.
        EXPECT_EQ(rec.watcher.watchOfFolder(r + "/inner"), -1);
    }
}
