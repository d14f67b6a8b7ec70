// The folder tree in step with the disk and with the open documents: bursts of changes,
// a root reached through a link, renamed and trashed items, names that are not UTF-8.
#include "FoldersFixture.h"
#include "../../shell/document/RecordingDialogs.h"
#include "platform/FileNames.h"
#include "platform/FileWatchEngine.h"
#include "sidebar/FileWatcher.h"
#include "TestSupport.h"

#include <QStandardPaths>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace penwick;
using namespace penwick::test;

namespace {

class InStep : public FoldersSection {
protected:
    void SetUp() override
    {
        FoldersSection::SetUp();
        top = addRoot();
        observation = platform::NotificationCenter::defaultCenter().observe(Notifications::FOLDER_WATCH, section.get(),
            [this](const platform::Notification&) { ++posted; });
    }

    FileWatcher* watcherOf(const QString& path) const
    {
        for (FileWatcher* watcher : section->fileWatchers()) {
            if (watcher->path() == path)
                return watcher;
        }
        return nullptr;
    }

    // The titles the list model shows under the row, in its order.
    QStringList modelTitles(const FolderItemPtr& folder) const
    {
        platform::TreeListModel* model = list.listModel();
        const QModelIndex parent = model->indexForItem(folder.get());
        QStringList titles;
        for (int r = 0; r < model->rowCount(parent); ++r)
            titles << model->itemForIndex(model->index(r, 0, parent))->title();
        return titles;
    }

    // Where the loaded rows below `folder` differ from the disk (names and kinds, and the
    // list showing what the rows hold); empty when they agree.
    QString rowsAgainstDisk(const FolderItemPtr& folder) const
    {
        if (!folder->isChildrenPopulated())
            return {};
        QStringList onDisk;
        for (const QFileInfo& entry : QDir(folder->fullPath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            onDisk << entry.fileName() + (entry.isDir() ? "/" : "");
        QStringList shown;
        for (const auto& child : folder->children()) {
            const auto item = std::static_pointer_cast<FolderNavigatorItem>(child);
            shown << item->title() + (item->isDirectory() ? "/" : "");
        }
        onDisk.sort();
        shown.sort();
        QString differences;
        if (onDisk != shown)
            differences += QString("%1 shows [%2], the disk holds [%3]; ").arg(folder->fullPath(), shown.join(", "), onDisk.join(", "));
        if (list.isItemExpanded(folder) && modelTitles(folder) != childTitles(folder))
            differences += QString("%1 lists [%2]; ").arg(folder->fullPath(), modelTitles(folder).join(", "));
        for (const auto& child : folder->children()) {
            const auto item = std::static_pointer_cast<FolderNavigatorItem>(child);
            if (item->isDirectory())
                differences += rowsAgainstDisk(item);
        }
        return differences;
    }

    static bool touchBytes(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    FolderItemPtr top;
    int posted = 0;
    platform::Observation observation;
};

TEST_F(InStep, ABurstOfChangesReachesTheListAsOneStepPerFolderAndBatch)
{
    ASSERT_TRUE(waitUntil([&] { return watcherOf(root)->isReady(); }));
    list.expandItem(top);
    int insertions = 0;
    int removals = 0;
    QObject::connect(list.listModel(), &QAbstractItemModel::rowsInserted, &list, [&] { ++insertions; });
    QObject::connect(list.listModel(), &QAbstractItemModel::rowsRemoved, &list, [&] { ++removals; });
    QObject::connect(list.listModel(), &QAbstractItemModel::layoutChanged, &list, [&] { ++removals; });

    const int count = 400;
    int batches = posted;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(makeFile(root + QString("/burst-%1.md").arg(i, 3, 10, QChar('0'))));
    ASSERT_TRUE(waitUntil([&] { return top->numberOfChildren() == 3u + count && posted > batches; }));
    EXPECT_GE(insertions, 1);
    EXPECT_LE(insertions, posted - batches); // one insertion for each batch, not one per file
    EXPECT_EQ(modelTitles(top), childTitles(top));

    // Every other file goes: two hundred separate runs of rows.
    batches = posted;
    for (int i = 0; i < count; i += 2)
        ASSERT_TRUE(QFile::remove(root + QString("/burst-%1.md").arg(i, 3, 10, QChar('0'))));
    ASSERT_TRUE(waitUntil([&] { return top->numberOfChildren() == 3u + count / 2 && posted > batches; }));
    EXPECT_GE(removals, 1);
    EXPECT_LE(removals, int(platform::TreeListModel::maxRemovalRuns) * (posted - batches));
    EXPECT_EQ(modelTitles(top), childTitles(top));
    EXPECT_EQ(childTitles(top).mid(2, 3), (QStringList { "burst-001.md", "burst-003.md", "burst-005.md" }));
    // Rows are found by item and items by row in the list as it is now.
    const FolderItemPtr last = row(root + "/burst-399.md");
    ASSERT_TRUE(last);
    EXPECT_EQ(list.itemAtRow(list.rowForItem(last)), last);
    EXPECT_EQ(list.rowForItem(last), list.numberOfRows() - 2); // "notes.md" comes after it
}

// Every file of an open folder renamed by another program, faster than the kernel's event queue
// holds: the folders are read again, one line says so, and no row is removed twice (events queued
// while the folders were read again told of renames the re-read had seen: a line for each file).
TEST_F(InStep, EveryFileRenamedPastTheEventQueueLogsOneLineAndLeavesTheRowsRight)
{
    QFile limits(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const int queueLimit = limits.readAll().trimmed().toInt();
    ASSERT_GT(queueLimit, 0);
    // Two events per rename, and renames go on while the window reads the folder again.
    const int count = queueLimit * 3 / 2;
    const QString folder = root + "/flood";
    ASSERT_TRUE(waitUntil([&] { return watcherOf(root)->isReady(); }));
    list.expandItem(top);
    // Made outside and moved in whole: one event, so that only the renames overflow the queue.
    const QString outside = base + "/flood";
    makeFolder(outside);
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(makeFile(outside + QString("/old-%1.md").arg(i)));
    ASSERT_EQ(std::rename(QFile::encodeName(outside).constData(), QFile::encodeName(folder).constData()), 0);
    ASSERT_TRUE(waitUntil([&] { return row(folder) != nullptr; }, 60000));
    const FolderItemPtr flood = row(folder);
    list.expandItem(flood);
    ASSERT_TRUE(waitUntil([&] { return flood->numberOfChildren() == std::size_t(count); }, 60000));
    // Every report of the making applied first (events come in order).
    ASSERT_TRUE(makeFile(folder + "/aa-first.md"));
    ASSERT_TRUE(waitUntil([&] { return row(folder + "/aa-first.md") != nullptr; }, 60000));
    ASSERT_TRUE(QFile::remove(folder + "/aa-first.md"));
    ASSERT_TRUE(waitUntil([&] { return row(folder + "/aa-first.md") == nullptr; }, 60000));

    // What the window logs meanwhile (gtest's own lines too, so it ends before the checks).
    auto capture = std::make_unique<StdoutCapture>();
    auto warnings = std::make_unique<StdoutCapture>(stderr);
    const auto rename = [&](int i) {
        const QByteArray from = QFile::encodeName(folder + QString("/old-%1.md").arg(i));
        const QByteArray to = QFile::encodeName(folder + QString("/new-%1.md").arg(i));
        return std::rename(from.constData(), to.constData()) == 0;
    };
    // The first part before the window reads a single event: the queue overflows for certain.
    const int first = queueLimit / 2 + 100;
    for (int i = 0; i < first; ++i)
        ASSERT_TRUE(rename(i));
    std::atomic<int> renamed { first };
    std::thread renamer([&] {
        for (int i = first; i < count && rename(i); ++i)
            renamed = i + 1;
    });
    const bool allRenamed = waitUntil([&] { return renamed == count; }, 60000);
    renamer.join();
    // Events come in order: once a file made last shows, everything before it was applied.
    const bool lastMade = makeFile(folder + "/zz-last.md");
    const bool lastShown = lastMade && waitUntil([&] { return row(folder + "/zz-last.md") != nullptr; }, 60000);
    const auto rowsRight = [&] {
        if (flood->numberOfChildren() != std::size_t(count) + 1)
            return false;
        for (const QString& title : childTitles(flood)) {
            if (title.startsWith("old-"))
                return false;
        }
        return true;
    };
    const bool right = lastShown && waitUntil(rowsRight, 60000);
    const QString output = capture->text() + warnings->text();
    warnings.reset();
    capture.reset();
    ASSERT_TRUE(allRenamed) << renamed;
    ASSERT_TRUE(lastShown);
    EXPECT_TRUE(right) << flood->numberOfChildren();
    EXPECT_EQ(output.count("event queue overflowed"), 1) << output.left(2000).toStdString();
    EXPECT_EQ(output.count("doesn't exist"), 0) << output.left(2000).toStdString();
}

// A row made from the disk while the kernel was dropping events: a slice of earlier reports finds
// a file whose making and removal are both lost. Once the window has read the folders again, the
// row is gone (no report of the file ever comes, and the re-read finds no difference for it).
TEST_F(InStep, ARowMadeWhileEventsWereLostGoesOnceTheFoldersAreReadAgain)
{
    QFile limits(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const int queueLimit = limits.readAll().trimmed().toInt();
    ASSERT_GT(queueLimit, 0);
    ASSERT_TRUE(waitUntil([&] { return watcherOf(root)->isReady(); }));
    list.expandItem(top);
    // Two events each (made, closed), with no turn of the event loop to read them: the queue
    // overflows, and what follows is lost.
    const int fillers = queueLimit / 2 + 100;
    for (int i = 0; i < fillers; ++i)
        ASSERT_TRUE(touchBytes(QFile::encodeName(root + QString("/fill-%1.md").arg(i, 5, 10, QChar('0')))));
    const QString ghost = root + "/churn-00007.md";
    ASSERT_TRUE(makeFile(ghost));
    section->applyFolderChanges({ ghost }, top);
    ASSERT_TRUE(row(ghost));
    ASSERT_TRUE(QFile::remove(ghost));

    const auto fillRows = [&] {
        int count = 0;
        for (const QString& title : childTitles(top))
            count += title.startsWith("fill-");
        return count;
    };
    // Every filler shows once the folders were read again; one made after them shows after
    // everything reported before it (events come in order).
    ASSERT_TRUE(waitUntil([&] { return fillRows() == fillers; }, 60000)) << fillRows();
    ASSERT_TRUE(makeFile(root + "/zz-last.md"));
    ASSERT_TRUE(waitUntil([&] { return row(root + "/zz-last.md") != nullptr; }, 60000));
    EXPECT_FALSE(row(ghost));
    EXPECT_EQ(top->numberOfChildren(), std::size_t(3 + fillers + 1));
    EXPECT_EQ(modelTitles(top), childTitles(top));
}

// Ten thousand files made and removed twice in an open folder while the window runs: once the
// churn stops, the rows are what the disk holds.
TEST_F(InStep, AfterHeavyChurnTheRowsAreWhatTheDiskHolds)
{
    // Watched as the window watches: batches half a second after their first event.
    section->removeRootFolderItem(top);
    section->setWatchLatency(0.5);
    top = addRoot();
    ASSERT_TRUE(waitUntil([&] { return watcherOf(root)->isReady(); }));
    list.expandItem(top);
    const int count = 10000;
    const QByteArray folder = QFile::encodeName(root);
    std::atomic<bool> done { false };
    std::atomic<bool> failed { false };
    std::thread churn([&] {
        for (int round = 0; round < 2 && !failed; ++round) {
            for (int i = 0; i < count && !failed; ++i)
                failed = !touchBytes(folder + "/churn-" + QByteArray::number(i).rightJustified(5, '0') + ".md");
            for (int i = 0; i < count && !failed; ++i)
                failed = ::unlink((folder + "/churn-" + QByteArray::number(i).rightJustified(5, '0') + ".md").constData()) != 0;
        }
        done = true;
    });
    const bool finished = waitUntil([&] { return bool(done); }, 120000);
    churn.join();
    ASSERT_TRUE(finished);
    ASSERT_FALSE(failed);
    ASSERT_TRUE(makeFile(root + "/zz-last.md"));
    ASSERT_TRUE(waitUntil([&] { return row(root + "/zz-last.md") != nullptr; }, 60000));
    QStringList stale;
    for (const QString& title : childTitles(top)) {
        if (title.startsWith("churn-"))
            stale << title;
    }
    EXPECT_TRUE(stale.isEmpty()) << stale.join(' ').toStdString();
    EXPECT_EQ(childTitles(top), (QStringList { "docs", "zeta", "notes.md", "zz-last.md" }));
    EXPECT_EQ(modelTitles(top), childTitles(top));
}

TEST_F(InStep, AFolderMovedInIsWalkedAndWatchedAndItsChangesShow)
{
    ASSERT_TRUE(waitUntil([&] { return watcherOf(root)->isReady(); }));
    list.expandItem(top);
    const QString outside = base + "/outside";
    for (int i = 0; i < 50; ++i)
        makeFolder(outside + QString("/many/d%1/e").arg(i));
    ASSERT_TRUE(QDir().rename(outside + "/many", root + "/many"));
    ASSERT_TRUE(waitUntil([&] { return row(root + "/many") != nullptr; }));
    FileWatcher* watcher = watcherOf(root);
    ASSERT_TRUE(waitUntil([&] { return watcher->watchOfFolder(root + "/many/d49/e") >= 0; }));
    list.expandItem(row(root + "/many"));
    const FolderItemPtr d7 = row(root + "/many/d7");
    ASSERT_TRUE(d7);
    list.expandItem(d7);
    makeFile(root + "/many/d7/later.md");
    EXPECT_TRUE(waitUntil([&] { return d7->findChildAtPath(root + "/many/d7/later.md") != nullptr; }));

    // Moved out again: its folders go silent.
    ASSERT_TRUE(QDir().rename(root + "/many", outside + "/many"));
    EXPECT_TRUE(waitUntil([&] { return row(root + "/many") == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return watcher->watchOfFolder(root + "/many/d49/e") < 0; }));
}

TEST_F(InStep, ARootAddedThroughALinkIsWatchedButLinksInsideItAreNot)
{
    const QString real = base + "/real";
    const QString elsewhere = base + "/elsewhere";
    makeFolder(real + "/inner");
    makeFolder(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, real + "/linked"));
    const QString link = base + "/link";
    ASSERT_TRUE(QFile::link(real, link));

    const FolderItemPtr linked = addRoot(link);
    ASSERT_TRUE(linked);
    FileWatcher* watcher = watcherOf(link);
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(waitUntil([&] { return watcher->isReady(); }));
    EXPECT_GE(watcher->watchOfFolder(link), 0);
    EXPECT_GE(watcher->watchOfFolder(link + "/inner"), 0);
    EXPECT_LT(watcher->watchOfFolder(link + "/linked"), 0);

    list.expandItem(linked);
    makeFile(real + "/new.md");
    EXPECT_TRUE(waitUntil([&] { return linked->findChildAtPath(link + "/new.md") != nullptr; }));
}

TEST_F(InStep, OpenDocumentsHearOfARenameATrashAndARemovedRoot)
{
    RecordingDialogs dialogs;
    list.expandItem(top);
    section->setObjectValue(QStringLiteral("journal.md"), row(root + "/notes.md"));
    const FolderItemPtr docs = row(root + "/docs");
    section->setObjectValue(QStringLiteral("papers"), docs);
    EXPECT_EQ(host.moves, (QStringList { root + "/notes.md -> " + root + "/journal.md", root + "/docs -> " + root + "/papers" }));

    // A failed rename moves no document; only the person is told why.
    makeFile(root + "/taken.md");
    section->setObjectValue(QStringLiteral("taken.md"), row(root + "/journal.md"));
    EXPECT_EQ(host.moves.size(), 2);
    EXPECT_EQ(dialogs.alerts.size(), 1);

    confirmTrash = false;
    section->handleDeleteKeyForItem(row(root + "/journal.md"));
    EXPECT_TRUE(host.trashed.isEmpty());
    confirmTrash = true;
    section->handleDeleteKeyForItem(row(root + "/journal.md"));
    EXPECT_EQ(host.trashed, QStringList { root + "/journal.md" });

    section->removeRootFolderFromSidebar(top);
    EXPECT_EQ(host.rootsRemoved, QStringList { root });
}

TEST_F(InStep, FoldersOpenBelowARenamedFolderAreRememberedUnderTheNewPath)
{
    list.expandItem(top);
    list.expandItem(row(root + "/docs"));
    list.expandItem(row(root + "/docs/sub"));
    section->setObjectValue(QStringLiteral("papers"), row(root + "/docs"));
    const QVariantMap stored = platform::UserDefaults::standard().dictionaryForKey(Prefs::OUTLINE_EXPANDED_ITEMS);
    const QStringList expanded = stored.value(top->identifier()).toStringList();
    EXPECT_TRUE(expanded.contains(root + "/papers")) << expanded.join(',').toStdString();
    EXPECT_TRUE(expanded.contains(root + "/papers/sub")) << expanded.join(',').toStdString();
    EXPECT_FALSE(expanded.contains(root + "/docs"));
    EXPECT_FALSE(expanded.contains(root + "/docs/sub"));

    // Collapsing the renamed folder forgets it under the name it has now.
    list.collapseItem(row(root + "/papers"));
    const QStringList after = platform::UserDefaults::standard().dictionaryForKey(Prefs::OUTLINE_EXPANDED_ITEMS).value(top->identifier()).toStringList();
    EXPECT_FALSE(after.contains(root + "/papers"));

    // A renamed root files its folders under its new path.
    section->setObjectValue(QStringLiteral("moved-root"), top);
    const QVariantMap moved = platform::UserDefaults::standard().dictionaryForKey(Prefs::OUTLINE_EXPANDED_ITEMS);
    EXPECT_FALSE(moved.contains(root));
    EXPECT_TRUE(moved.value(base + "/moved-root").toStringList().contains(base + "/moved-root/papers/sub"));
}

TEST_F(InStep, ANameThatIsNotUtf8IsShownRenamedAndTrashedAsItsOwnFile)
{
    ASSERT_TRUE(waitUntil([&] { return watcherOf(root)->isReady(); }));
    list.expandItem(top);
    const QByteArray rootBytes = platform::encodeFileName(root);
    const QByteArray bad = rootBytes + "/bad\xffname.md";
    ASSERT_TRUE(touchBytes(bad));
    const QString shown = platform::decodeFileName(bad);
    ASSERT_TRUE(waitUntil([&] { return top->findChildAtPath(shown) != nullptr; }));
    const FolderItemPtr item = top->findChildAtPath(shown);
    EXPECT_FALSE(item->title().contains(QChar(0xfffd)));

    // Renamed: the real file moves, and its row follows.
    section->setObjectValue(platform::decodeFileName("still\xfe" "bad.md"), item);
    struct stat info;
    EXPECT_NE(::lstat(bad.constData(), &info), 0);
    const QByteArray renamed = rootBytes + "/still\xfe" "bad.md";
    EXPECT_EQ(::lstat(renamed.constData(), &info), 0);
    EXPECT_EQ(platform::encodeFileName(item->fullPath()), renamed);

    // Trashed: the real file goes, and the trash can put it back.
    section->handleDeleteKeyForItem(item);
    EXPECT_NE(::lstat(renamed.constData(), &info), 0);
    EXPECT_FALSE(row(item->fullPath()));
    const QByteArray trashed = platform::encodeFileName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        + "/Trash/files/still\xfe" "bad.md";
    EXPECT_EQ(::lstat(trashed.constData(), &info), 0);
    // Qt cannot remove what it cannot spell: the temporary folders go only without it.
    ::unlink(trashed.constData());
    ::unlink((platform::encodeFileName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        + "/Trash/info/still\xfe" "bad.md.trashinfo").constData());
}

} // namespace

namespace {

bool renamePath(const QString& from, const QString& to)
{
    return ::rename(platform::encodeFileName(from).constData(), platform::encodeFileName(to).constData()) == 0;
}

} // namespace

// Folders replaced by another program faster than a batch (a script, a build, a sync tool):
// once the changes stop, every loaded folder's rows are what the disk holds, and the
// replaced folders stay watched.
TEST_F(InStep, FoldersReplacedWithinOneBatchAreListedAgainAndStayWatched)
{
    section->removeRootFolderItem(top);
    struct Case {
        const char* name;
        QStringList expand; // below the root, in order ("" is the root)
        std::function<bool(const QString& r)> act;
        QString later; // made once the rows match; must get its row
    };
    const QString aside = base + "/aside";
    makeFolder(aside);
    const Case cases[] = {
        { "root deleted and made again", { "", "docs" },
            [](const QString& r) { return QDir(r).removeRecursively() && makeFile(r + "/two.md", "two"); }, "three.md" },
        { "root moved aside and made again", { "", "docs", "docs/sub" },
            [&](const QString& r) { return renamePath(r, aside + "/R.old") && makeFile(r + "/fresh.md"); }, "later.md" },
        { "expanded folder moved aside and made again", { "", "docs", "docs/sub" },
            [](const QString& r) { return renamePath(r + "/docs/sub", r + "/docs/sub.old") && makeFolder(r + "/docs/sub"); }, "docs/sub/new.md" },
        { "expanded folder deleted and made again with other files", { "", "docs", "docs/sub" },
            [](const QString& r) { return QDir(r + "/docs").removeRecursively() && makeFile(r + "/docs/sub/c.md") && makeFile(r + "/docs/d.md"); },
            "docs/sub/e.md" },
        { "two expanded folders swapped", { "", "docs", "docs/sub", "zeta" },
            [](const QString& r) {
                return makeFile(r + "/zeta/z.md") && renamePath(r + "/docs", r + "/swap") && renamePath(r + "/zeta", r + "/docs")
                    && renamePath(r + "/swap", r + "/zeta");
            },
            "zeta/later.md" },
        { "folder moved onto an expanded empty folder", { "", "zeta" },
            [](const QString& r) { return renamePath(r + "/docs", r + "/zeta"); }, "zeta/later.md" },
        { "file where an expanded folder was", { "", "docs", "docs/sub" },
            [](const QString& r) { return QDir(r + "/docs/sub").removeRecursively() && makeFile(r + "/docs/sub", "now a file"); }, "docs/later.md" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString r = base + QString("/case%1/R").arg(++n);
        ASSERT_TRUE(makeFile(r + "/docs/a.md", "a") && makeFile(r + "/docs/sub/old.md", "b") && makeFile(r + "/notes.md") && makeFolder(r + "/zeta"));
        const FolderItemPtr caseRoot = addRoot(r);
        ASSERT_TRUE(caseRoot);
        ASSERT_TRUE(waitUntil([&] { return watcherOf(r) && watcherOf(r)->isReady(); }));
        for (const QString& folder : c.expand) {
            const FolderItemPtr item = folder.isEmpty() ? caseRoot : row(r + "/" + folder);
            ASSERT_TRUE(item) << folder.toStdString();
            list.expandItem(item);
        }
        // Everything at once: the watcher sees it all before its batch is delivered.
        ASSERT_TRUE(c.act(r));
        const auto mismatch = [&] { return rowsAgainstDisk(caseRoot); };
        EXPECT_TRUE(waitUntil([&] { return mismatch().isEmpty(); }, 20000)) << mismatch().toStdString();
        ASSERT_EQ(section->rootFolders().size(), 1u) << "the root stays";
        // Still watched where the new folders are.
        ASSERT_TRUE(makeFile(r + "/" + c.later));
        EXPECT_TRUE(waitUntil([&] { return mismatch().isEmpty() && row(r + "/" + c.later); }, 20000))
            << c.later.toStdString() << ": " << mismatch().toStdString();
        section->removeRootFolderItem(caseRoot);
    }
}
