// Keeping the folder tree in step with the disk, revealing paths, the context menu.
#include "FoldersFixture.h"
#include "PrivateBus.h"
#include "preferences/TVXNavigatorPreferencesViewController.h"
#include "sidebar/FileWatcher.h"
#include "sidebar/TVXNavigatorPreferencesFactory.h"
#include "tools/TVXQuickSearchService.h"

#include <QCheckBox>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLineEdit>

using namespace penwick;
using namespace penwick::test;

namespace {

// Fixture that adds one root and counts the FOLDER_WATCH notices the section posts, keeping each
// notice's payload string so tests can check both how many were posted and what they carried.
class TreeMaintenance : public FoldersSection {
protected:
    void SetUp() override
    {
        FoldersSection::SetUp();
        top = addRoot();
        posted = 0;
        // Only notices whose sender is the section are counted, and counting starts after addRoot,
        // so the root's own setup posts nothing here.
        observation = platform::NotificationCenter::defaultCenter().observe(Notifications::FOLDER_WATCH, section.get(),
            [this](const platform::Notification& n) {
                ++posted;
                payloads << n.userInfo.value(Notifications::FOLDER_WATCH_PAYLOAD).toString();
            });
    }
    FolderItemPtr top;
    int posted = 0;
    QStringList payloads;
    platform::Observation observation;
};

TEST_F(TreeMaintenance, InjectedChangesFollowTheDisk)
{
    // Each case changes the disk, then reports its paths one by one; rootChildren is the full list
    // of titles expected under the root afterwards.
    struct Case {
        const char* name;
        std::function<void()> onDisk;
        QStringList paths; // reported, relative to the root
        QStringList rootChildren;
    };
    // The cases share state and run in order: "new.md" made by the first is modified and then
    // deleted by the next two, and the "moved.md" left by the rename stays in every later expected
    // list. Folders come before files in each list.
    const Case cases[] = {
        { "a created file adds one row", [&] { makeFile(root + "/new.md"); }, { "new.md" }, { "docs", "zeta", "new.md", "notes.md" } },
        { "a modified file changes nothing", [&] { makeFile(root + "/new.md", "more"); }, { "new.md" }, { "docs", "zeta", "new.md", "notes.md" } },
        { "a deleted file drops its row", [&] { QFile::remove(root + "/new.md"); }, { "new.md" }, { "docs", "zeta", "notes.md" } },
        { "a rename removes one and inserts one", [&] { QFile::rename(root + "/notes.md", root + "/moved.md"); },
            { "notes.md", "moved.md" }, { "docs", "zeta", "moved.md" } },
        { "a hidden name is not inserted", [&] { makeFile(root + "/.secret"); }, { ".secret" }, { "docs", "zeta", "moved.md" } },
        { "a change under an unread folder does nothing", [&] { makeFile(root + "/docs/later.md"); }, { "docs/later.md" },
            { "docs", "zeta", "moved.md" } },
        { "a .DS_Store does nothing", [&] { makeFile(root + "/.DS_Store"); }, { ".DS_Store" }, { "docs", "zeta", "moved.md" } },
    };
    // One notice per reported path, except for .DS_Store paths; hidden and unread-folder changes
    // still post. Over all cases this is 1+1+1+2+1+1+0 = 7.
    int expectedPosts = 0;
    for (const Case& c : cases) {
        c.onDisk();
        for (const QString& path : c.paths) {
            section->handleFolderChangeAtPath(root + "/" + path, top);
            expectedPosts += path.endsWith(".DS_Store") ? 0 : 1;
        }
        EXPECT_EQ(childTitles(top), c.rootChildren) << c.name;
        EXPECT_EQ(posted, expectedPosts) << c.name;
    }
    // The payload of the first notice is the root's path, not the changed file's path.
    EXPECT_EQ(payloads.first(), root);

    // The unread folder lists the new file once when it is first opened.
    const FolderItemPtr docs = row(root + "/docs");
    // Expanding docs reads it for the first time, so "later.md", made while docs was unread, comes
    // from the listing.
    list.expandItem(docs);
    EXPECT_EQ(childTitles(docs), (QStringList { "sub", "a.md", "later.md" }));
    // Reporting the same file again after the listing must not add a second row.
    section->handleFolderChangeAtPath(root + "/docs/later.md", top);
    EXPECT_EQ(childTitles(docs).count("later.md"), 1);
}

// Rows that changes bring take their places in the folder as a fresh listing would give them,
// in the tree and in the list on screen, whatever order the changes come in.
TEST_F(TreeMaintenance, RowsBroughtByChangesGoWhereAListingPutsThem)
{
    const FolderItemPtr docs = row(root + "/docs");
    // docs is read before the changes, so rows brought by changes are inserted among rows already
    // present.
    list.expandItem(docs);
    struct Case {
        const char* name;
        QStringList files; // made and reported in this order, below docs
        QStringList folders;
    };
    // Files made by one case stay for the next, so each check compares the whole of docs, not just
    // that case's names.
    const Case cases[] = {
        { "one file before the others", { "0.md" }, {} },
        { "a burst out of order", { "zz.md", "b.md", "B.md", "aa.md" }, {} },
        { "folders among the folders, before the files", { "c.md" }, { "zsub", "Asub" } },
        // Code-point order: U+E000 before U+1F600, whose UTF-16 units sort the other way.
        { "names past the basic plane", { QString::fromUtf8("\xF0\x9F\x98\x80.md"), QString::fromUtf8("\xEE\x80\x80.md") }, {} },
    };
    for (const Case& c : cases) {
        QStringList paths;
        for (const QString& name : c.files) {
            makeFile(root + "/docs/" + name);
            paths << root + "/docs/" + name;
        }
        for (const QString& name : c.folders) {
            makeFolder(root + "/docs/" + name);
            paths << root + "/docs/" + name;
        }
        // The whole batch goes in one call, unlike the one-path-per-call handleFolderChangeAtPath.
        section->applyFolderChanges(paths, top);
        QStringList listed;
        // A fresh listing of docs is the reference order; each entry's last path component is its
        // title, e.g. root + "/docs/b.md" gives "b.md".
        for (const FolderEntry& entry : section->urlsGenerator(root + "/docs"))
            listed << entry.path.section(QLatin1Char('/'), -1);
        EXPECT_EQ(childTitles(docs), listed) << c.name;
        const QStringList shown = visibleTitles();
        // The rows on screen right after the "docs" row must be its children in the listing's
        // order; only as many rows as the listing has are compared.
        const qsizetype first = shown.indexOf("docs") + 1;
        EXPECT_EQ(shown.mid(first, listed.size()), listed) << c.name;
    }
    // Lookups by path still find every row where it now is.
    for (const auto& child : docs->children()) {
        const FolderItemPtr found = docs->findChildAtPath(root + "/docs/" + child->title());
        ASSERT_TRUE(found) << child->title().toStdString();
        EXPECT_EQ(found.get(), child.get());
        // The child's address minus the start of the children's storage is its position, e.g. the
        // third child gives 2, so indexInParent must match the row's place after all the inserts.
        EXPECT_EQ(found->indexInParent(), int(&child - docs->children().data()));
    }
}

// The files Penwick's own saves make for a moment beside the file they replace get no row and
// no notice of a change, also while hidden files are shown; other hidden files do.
TEST_F(TreeMaintenance, ASavesTemporaryFileIsPassedOverWhileHiddenFilesShow)
{
    // Hidden files are shown for this test, and the wait lets the filter service see the change;
    // the last line puts the default back for later tests.
    TVXNavigatorPreferencesFactory::setShouldIgnoreHiddenFilesAndFolders(false);
    ASSERT_TRUE(waitUntil([&] { return !section->filterService()->shouldIgnoreHiddenFilesAndFolders(); }));
    // A save's temporary file that is already on disk before docs is first read checks that the
    // listing passes it over too, not only change handling.
    ASSERT_TRUE(makeFile(root + "/docs/.penwick-save-left1"));
    ASSERT_TRUE(makeFile(root + "/docs/.shown"));
    const FolderItemPtr docs = row(root + "/docs");
    list.expandItem(docs);
    const QStringList listed { "sub", ".shown", "a.md" };
    EXPECT_EQ(childTitles(docs), listed);

    // Each name is reported both one path at a time and as a batch; the second name is the one
    // already on disk before the listing.
    for (const QString& name : { QStringLiteral(".penwick-save-3k9x"), QStringLiteral(".penwick-save-left1") }) {
        ASSERT_TRUE(makeFile(root + "/docs/" + name));
        // Taken before the reports so that any notice they post would show.
        const int before = posted;
        section->handleFolderChangeAtPath(root + "/docs/" + name, top);
        section->applyFolderChanges({ root + "/docs/" + name }, top);
        EXPECT_EQ(childTitles(docs), listed) << qPrintable(name);
        EXPECT_EQ(posted, before) << qPrintable(name);
    }
    // A hidden file that is not a save's temporary file gets its row, since hidden files are
    // shown.
    ASSERT_TRUE(makeFile(root + "/docs/.other"));
    section->handleFolderChangeAtPath(root + "/docs/.other", top);
    EXPECT_EQ(childTitles(docs), (QStringList { "sub", ".other", ".shown", "a.md" }));
    TVXNavigatorPreferencesFactory::setShouldIgnoreHiddenFilesAndFolders(true);
}

TEST_F(TreeMaintenance, ATouchedRootStaysAndADeletedRootGoesWithItsWatcher)
{
    ASSERT_EQ(section->fileWatchers().size(), 1u);
    // A change reported at the root while it still exists keeps the root.
    section->handleFolderChangeAtPath(root, top);
    EXPECT_EQ(section->rootFolders().size(), 1u);

    QDir(root).removeRecursively();
    // The same report after the folder is gone drops the root, its watcher and its path.
    section->handleFolderChangeAtPath(root, top);
    EXPECT_TRUE(section->rootFolders().empty());
    EXPECT_TRUE(section->fileWatchers().empty());
    EXPECT_TRUE(section->rootFolderPaths().isEmpty());
}

TEST_F(TreeMaintenance, SiblingFoldersWhoseNamesShareAPrefixEachGetTheirChanges)
{
    // "b" is a prefix of "bc", so matching by text prefix alone would file "bc/x.md" under "b".
    makeFolder(root + "/b");
    makeFolder(root + "/bc");
    // Reporting the new folders adds their rows under the root, so they can be expanded.
    section->handleFolderChangeAtPath(root + "/b", top);
    section->handleFolderChangeAtPath(root + "/bc", top);
    list.expandItem(row(root + "/b"));
    list.expandItem(row(root + "/bc"));
    makeFile(root + "/bc/x.md");
    makeFile(root + "/b/y.md");
    section->handleFolderChangeAtPath(root + "/bc/x.md", top);
    section->handleFolderChangeAtPath(root + "/b/y.md", top);
    EXPECT_EQ(childTitles(row(root + "/bc")), QStringList { "x.md" });
    EXPECT_EQ(childTitles(row(root + "/b")), QStringList { "y.md" });
    // A search below "b" must not find a file that lies under "bc".
    EXPECT_FALSE(section->findItemAtPath(root + "/bc/x.md", row(root + "/b")));
}

TEST_F(TreeMaintenance, TheRealWatcherAppliesABatchAndPostsOncePerRoot)
{
    // No handle calls here: the rows must come from the watcher itself, so the files are made only
    // once it is ready.
    ASSERT_TRUE(waitUntil([&] { return section->fileWatchers().front()->isReady(); }));
    for (int i = 0; i < 20; ++i)
        makeFile(root + QString("/burst-%1.md").arg(i));
    // 23 is the root's three rows (docs, zeta, notes.md) plus the twenty new files.
    ASSERT_TRUE(waitUntil([&] { return top->numberOfChildren() == 23; }));
    EXPECT_TRUE(waitUntil([&] { return posted >= 1; }));
    EXPECT_LE(posted, 2); // one per batch, and twenty changes fit in one or two batches
    // The list's update depth is back to 0 once the batches are applied.
    EXPECT_EQ(list.updateDepth(), 0);
    // In the listing's order on screen: "burst-9.md" is the last of them, before "notes.md".
    EXPECT_EQ(list.rowForItem(row(root + "/burst-9.md")), list.numberOfRows() - 2);
    EXPECT_EQ(list.rowForItem(row(root + "/notes.md")), list.numberOfRows() - 1);

    // Deleting the root on disk must drop it through the watcher alone, and again leave the update
    // depth at 0.
    QDir(root).removeRecursively();
    EXPECT_TRUE(waitUntil([&] { return section->rootFolders().empty(); }));
    EXPECT_EQ(list.updateDepth(), 0);
}

TEST_F(TreeMaintenance, AFolderAlreadyARootIsNotAddedTwiceAndIsSelected)
{
    // A folder that is already a root returns no item; its row is selected instead.
    EXPECT_FALSE(section->openFolderInternally(root, true));
    EXPECT_EQ(section->rootFolders().size(), 1u);
    EXPECT_EQ(list.selectedRowIndexes(), QList<int> { list.rowForItem(top) });
    EXPECT_FALSE(section->openFolderInternally(std::nullopt, true));

    // With auto-expand off the new root stays collapsed, and it is added after the first root.
    platform::UserDefaults::standard().setValue(Prefs::AUTO_EXPAND_FOLDER, false);
    const FolderItemPtr second = section->openFolderInternally(base, false);
    ASSERT_TRUE(second);
    EXPECT_FALSE(list.isItemExpanded(second));
    EXPECT_EQ(section->rootFolderPaths(), (QStringList { root, base }));
}

TEST_F(TreeMaintenance, TheMenuDependsOnTheKindOfRow)
{
    // Turns a row's menu into a list of titles, with "-" for each separator.
    auto titles = [&](const FolderItemPtr& item) {
        QStringList out;
        const std::unique_ptr<QMenu> menu = section->menuItemForItem(item);
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    const QStringList folderMenu { "Open", "Open in New Window...", "-", "Add to Favorites", "Show in File Manager", "-",
        "New File...", "New Folder...", "Rename", "-", "Delete...", "-", "Collapse All", "-", "Set as Base Folder" };
    QStringList rootMenu = folderMenu;
    // A root's menu is a folder's menu with "Remove from Sidebar" just before "Delete...".
    rootMenu.insert(rootMenu.indexOf("Delete..."), "Remove from Sidebar");
    EXPECT_EQ(titles(top), rootMenu);
    EXPECT_EQ(titles(row(root + "/docs")), folderMenu);
    EXPECT_EQ(titles(row(root + "/notes.md")),
        (QStringList { "Open", "-", "Add to Favorites", "Show in File Manager", "Rename", "-", "Delete..." }));
    // The tree's own top item gets no menu.
    EXPECT_EQ(section->menuItemForItem(section->rootItem()), nullptr);
}

TEST_F(TreeMaintenance, OpenOnASubfolderAddsItAsTheLastRootAndOnARootSelectsIt)
{
    // Triggers the action with the given title in the row's menu, failing the test if there is
    // none.
    auto trigger = [&](const FolderItemPtr& item, const QString& title) {
        const std::unique_ptr<QMenu> menu = section->menuItemForItem(item);
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no " << title.toStdString();
    };
    // Row 0 is selected first so the check below shows that opening a subfolder leaves the
    // selection alone.
    list.selectRowIndexes({ 0 }, false);
    trigger(row(root + "/docs"), "Open");
    EXPECT_EQ(section->rootFolderPaths(), (QStringList { root, root + "/docs" }));
    EXPECT_EQ(list.selectedRowIndexes(), QList<int> { 0 });
    // Open on a row that is already a root selects its row.
    trigger(top, "Open");
    EXPECT_EQ(list.selectedRowIndexes(), QList<int> { list.rowForItem(top) });

    trigger(row(root + "/notes.md"), "Add to Favorites");
    EXPECT_EQ(favorites.paths, QStringList { root + "/notes.md" });
    trigger(row(root + "/notes.md"), "Open");
    // A file opened from the menu is not a quick open.
    EXPECT_EQ(host.documentFor(root + "/notes.md")->quickOpen, false);
    // Removing the first root leaves the subfolder that was opened as a root.
    trigger(top, "Remove from Sidebar");
    EXPECT_EQ(section->rootFolderPaths(), QStringList { root + "/docs" });
}

TEST_F(TreeMaintenance, RevealingAPathOpensTheFileAndClosesWhatTheSearchOpened)
{
    // Revealing a file two folders deep finds its row, opens it once through the host, and links
    // the document to that row.
    const FolderItemPtr found = section->selectItemWithPath(root + "/docs/sub/b.md");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fullPath(), root + "/docs/sub/b.md");
    EXPECT_EQ(host.opened, QList<QUrl> { QUrl::fromLocalFile(root + "/docs/sub/b.md") });
    EXPECT_EQ(host.documentFor(root + "/docs/sub/b.md")->fileSystemItem(), found);
    // The folders opened to reach the file are closed again afterwards.
    EXPECT_FALSE(list.isItemExpanded(row(root + "/docs")));
    EXPECT_FALSE(list.isItemExpanded(row(root + "/docs/sub")));

    EXPECT_FALSE(section->selectItemWithPath(base + "/elsewhere.md"));
    // root + "2" begins with the root's path as text but is not inside it; neither call opens
    // anything.
    EXPECT_FALSE(section->selectItemWithPath(root + "2/x.md"));
    EXPECT_EQ(host.opened.size(), 1);
}

TEST_F(TreeMaintenance, NewFolderShowsAtOnceAndNewFileOnceItsDocumentOpened)
{
    const FolderItemPtr docs = row(root + "/docs");
    list.expandItem(docs);
    // The dialog stub makes "made" for a folder, or "notes/today.md" for a file, and returns its
    // path.
    section->setNewItemDialog([](const QString& type, const QString& folder) -> std::optional<QString> {
        const QString path = folder + (type == "folder" ? "/made" : "/notes/today.md");
        if (type == "folder")
            makeFolder(path);
        else
            makeFile(path);
        return path;
    });
    section->newFolder(docs);
    // The new folder's row appears straight away, sorted before "sub".
    EXPECT_EQ(childTitles(docs), (QStringList { "made", "sub", "a.md" }));

    // The host holds the document open until completeNext, so no row for the file appears until
    // then.
    host.completeAtOnce = false;
    section->newFile(docs);
    EXPECT_EQ(childTitles(docs).size(), 3);
    ASSERT_TRUE(host.completeNext());
    EXPECT_EQ(childTitles(docs), (QStringList { "made", "notes", "sub", "a.md" }));
    EXPECT_TRUE(row(root + "/docs/notes")->isDirectory());
    // The document saves into the folder newFile was given, with a trailing slash.
    EXPECT_EQ(host.documentFor(root + "/docs/notes/today.md")->saveLocation, QUrl::fromLocalFile(root + "/docs/"));

    // A dialog that returns nothing makes nothing, so the count stays at 4.
    section->setNewItemDialog([](const QString&, const QString&) { return std::nullopt; });
    section->newFolder(docs);
    EXPECT_EQ(childTitles(docs).size(), 4);
}

// Answers ShowItems on the private bus as a desktop file manager would.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    // Leaves every message but ShowItems unhandled; for ShowItems it records the first argument's
    // strings and sends an empty reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        shown << message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

TEST_F(TreeMaintenance, ShowInFileManagerAsksTheFileManagerOnTheBus)
{
    PrivateBus bus;
    // Skipped when no private bus daemon can be started.
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon could not be started";
    FakeFileManager fake;
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    // Registering the path and the well-known name lets ShowItems calls on this bus reach the
    // fake.
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    section->setFileManagerBus(bus.connect(QStringLiteral("client")));
    section->showInFinder(row(root + "/notes.md"));
    ASSERT_TRUE(waitUntil([&] { return !fake.shown.isEmpty(); }));
    // The file manager is given the file's URL as a string, not the plain path.
    EXPECT_EQ(fake.shown, QStringList { QUrl::fromLocalFile(root + "/notes.md").toString() });
}

TEST_F(TreeMaintenance, SetAsBaseFolderFilesTheFolderUnderTheRootItLiesIn)
{
    makeFolder(base + "/Notes");
    makeFolder(base + "/Notes2/inner");
    section->openFolderInternally(base + "/Notes", false);
    const FolderItemPtr second = section->openFolderInternally(base + "/Notes2", false);
    const FolderItemPtr inner = second->findChildAtPath(base + "/Notes2/inner");
    ASSERT_TRUE(inner);
    section->setAsBaseFolder(second);
    section->setAsBaseFolder(inner);
    const QVariantMap map = platform::UserDefaults::standard().dictionaryForKey(Notifications::BASE_URL_MAP);
    // Whatever the first call stored, the map ends with one entry: the root Notes2 mapped to its
    // inner folder, and none for Notes.
    EXPECT_EQ(map, (QVariantMap { { base + "/Notes2", base + "/Notes2/inner" } }));
}

} // namespace

TEST_F(TreeMaintenance, IgnoreRulesAppliedInTheNavigatorPaneReachTheOpenTree)
{
    // Removing both preferences puts the default rules back, at the start and again at the end.
    const auto resetRules = [] {
        platform::UserDefaults::standard().removeObject(TVXNavigatorPreferencesFactory::IGNORED_FILES_AND_FOLDERS);
        platform::UserDefaults::standard().removeObject(TVXNavigatorPreferencesFactory::SHOULD_IGNORE_HIDDEN);
    };
    resetRules();
    makeFile(root + "/build.log");
    makeFile(root + "/.hidden.md");
    makeFile(root + "/docs/c.log");
    // The root is added again so its first listing includes the files just made, under the default
    // rules.
    section->removeRootFolderItem(top);
    top = addRoot();
    const FolderItemPtr docs = row(root + "/docs");
    ASSERT_TRUE(docs);
    list.expandItem(top);
    list.expandItem(docs);
    // By default the hidden file gets no row and no pattern hides anything.
    ASSERT_EQ(childTitles(top), (QStringList { "docs", "zeta", "build.log", "notes.md" }));
    ASSERT_EQ(childTitles(docs), (QStringList { "sub", "a.md", "c.log" }));

    TVXNavigatorPreferencesViewController pane;
    struct Case {
        const char* what;
        QString ignore;
        bool hideHidden;
        QStringList rootChildren;
        QStringList docsChildren;
    };
    // The cases run in order, each setting the pattern text and the hidden-files choice.
    const Case cases[] = {
        { "patterns hide files and folders", "*.log, zeta", true, { "docs", "notes.md" }, { "sub", "a.md" } },
        { "hidden files shown", "*.log, zeta", false, { "docs", ".hidden.md", "notes.md" }, { "sub", "a.md" } },
        { "no patterns", "", false, { "docs", "zeta", ".hidden.md", "build.log", "notes.md" }, { "sub", "a.md", "c.log" } },
        { "hidden files hidden again", "", true, { "docs", "zeta", "build.log", "notes.md" }, { "sub", "a.md", "c.log" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane.ignoreTextField()->setText(c.ignore);
        // Clicking the checkbox applies both settings; otherwise the end of editing applies the
        // text.
        if (pane.ignoreHiddenFilesCheckbox()->isChecked() != c.hideHidden)
            pane.ignoreHiddenFilesCheckbox()->click(); // applies both
        else
            pane.controlTextDidEndEditing(pane.ignoreTextField());
        // Polls until the root's rows match, printing them if they never do.
        EXPECT_TRUE(waitUntil([&] { return childTitles(top) == c.rootChildren; })) << childTitles(top).join(", ").toStdString();
        EXPECT_EQ(childTitles(docs), c.docsChildren);
        // The list shows what the rows hold.
        const QStringList visible = visibleTitles();
        // Each name that a rule can hide must be on screen exactly when it is a row under the root
        // or under docs.
        for (const QString& name : { "zeta", ".hidden.md", "build.log", "c.log" })
            EXPECT_EQ(visible.contains(name), c.rootChildren.contains(name) || c.docsChildren.contains(name)) << name.toStdString();
        EXPECT_TRUE(visible.contains("a.md") && visible.contains("notes.md"));
    }
    resetRules();
}

namespace {

// Finds what Quick Open offers for a text under the section's roots, with the navigator's rules.
class QuickOpenHits : public TVXQuickSearchServiceDelegate {
public:
    void searchDidStartWithQueryString(const QString&) override {}
    void searchDidUpdateWithResult(const QList<QuickOpenSearchResult>&) override {}
    // Keeps only the last finished search's paths and counts how many searches have finished.
    void searchDidFinishWithResult(const QList<QuickOpenSearchResult>& results) override
    {
        paths.clear();
        for (const QuickOpenSearchResult& result : results)
            paths << result.fullPath();
        ++finishes;
    }
    QStringList paths;
    int finishes = 0;
};

} // namespace

// Return in Quick Open reveals the path in the tree, which opens it: a file that the tree
// cannot show, inside a folder it hides, must not be offered.
TEST_F(TreeMaintenance, QuickOpenOffersOnlyWhatTheTreeCanOpen)
{
    const auto resetRules = [] {
        platform::UserDefaults::standard().removeObject(TVXNavigatorPreferencesFactory::IGNORED_FILES_AND_FOLDERS);
    };
    const QString project = base + "/project";
    // "node_modules.notes.md" is a file whose name only begins with the pattern;
    // "docs/node_modules/deep" nests a matching folder two levels down.
    for (const char* path : { "notes.md", "node_modules/notes.md", "docs/node_modules/deep/notes.md", "node_modules.notes.md",
             "build/out/notes.md", "docs/notes-draft.md" })
        ASSERT_TRUE(makeFile(project + "/" + path));
    struct Case {
        QString ignore;
        QStringList offered; // below the project
    };
    // A pattern hides matching folders at any depth along with all they contain; "*.md" hides
    // every file, and an empty pattern offers all six.
    const Case cases[] = {
        { "node_modules", { "notes.md", "build/out/notes.md", "node_modules.notes.md", "docs/notes-draft.md" } },
        { "node_modules, build", { "notes.md", "node_modules.notes.md", "docs/notes-draft.md" } },
        { "*.md", {} },
        { "", { "notes.md", "node_modules/notes.md", "build/out/notes.md", "node_modules.notes.md", "docs/notes-draft.md",
                  "docs/node_modules/deep/notes.md" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ignore.toStdString());
        TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(c.ignore);
        // Each case removes every root and adds the project again, so its tree is built under that
        // case's rules.
        for (const FolderItemPtr& folder : section->rootFolders())
            section->removeRootFolderItem(folder);
        ASSERT_TRUE(addRoot(project));
        TVXQuickSearchService service({ project });
        QuickOpenHits hits;
        service.setDelegate(&hits);
        service.searchWithPattern("notes");
        // Waits for exactly one finished search.
        ASSERT_TRUE(waitUntil([&] { return hits.finishes == 1; }));
        QStringList offered;
        for (const QString& path : hits.paths)
            offered << path.mid(project.size() + 1);
        // Both sides are sorted, since the order of the results is not what is checked.
        offered.sort();
        QStringList expected = c.offered;
        expected.sort();
        EXPECT_EQ(offered, expected);
        // Each path that was offered must have a row in the tree, and revealing it must open
        // exactly one more document.
        for (const QString& path : hits.paths) {
            const qsizetype before = host.opened.size();
            const FolderItemPtr found = section->selectItemWithPath(path);
            EXPECT_TRUE(found) << "offered but not in the tree: " << path.toStdString();
            EXPECT_EQ(host.opened.size(), before + 1) << path.toStdString();
        }
    }
    resetRules();
}
