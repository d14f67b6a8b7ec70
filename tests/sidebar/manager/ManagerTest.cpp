// The sidebar manager hosted in a plain widget, driven as the window drives it.
#include "../folders_section/FoldersFixture.h"
#include "sidebar/NoteSections.h"
#include "sidebar/SidebarManager.h"
#include "sidebar/TVXNavigatorPreferencesFactory.h"
#include "tools/TVXQuickSearchService.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

using namespace penwick;
using namespace penwick::test;

namespace {

// Favourites section whose add only appends the given path to `added`, in call order. A test can
// then check exactly what the manager handed over, or that it handed over nothing.
class RecordingFavoritesSection : public FavoritesNavigator {
public:
    using FavoritesNavigator::FavoritesNavigator;
    QStringList added;
    void addPathToFavorites(const QString& path) override { added << path; }
};

// The real sections, with a favourites section that writes down what it is given.
class TestManager : public SidebarManager {
public:
    using SidebarManager::SidebarManager;
    RecordingFavoritesSection* favorites = nullptr;

protected:
    // Keeps the base set of sections, swaps in the recording favourites section, and rebuilds
    // folders, scratch and shadow around it. Those three take the favourites section when they are
    // constructed, so they are rebuilt after the swap. Otherwise they would still refer to the
    // favourites section that the swap replaced.
    Sections buildSections(TreeListView* list, SidebarDocumentHost* host) override
    {
        Sections sections = SidebarManager::buildSections(list, host);
        auto recording = std::make_unique<RecordingFavoritesSection>(list);
        // The raw pointer has to be taken before the move empties `recording`. It stays valid for
        // as long as the returned sections own the object.
        favorites = recording.get();
        sections.favorites = std::move(recording);
        sections.folders = std::make_unique<FoldersNavigator>(list, favorites, host);
        sections.scratch = std::make_unique<ScratchDocumentsNavigator>(list, favorites);
        sections.shadow = std::make_unique<ShadowDocumentsNavigator>(list, favorites);
        // Keeps the folders section's watch latency small for the test run.
        sections.folders->setWatchLatency(0.02);
        return sections;
    }
};

class Manager : public ::testing::Test {
protected:
    // Resets the folder settings first, so roots stored by an earlier test are not restored here.
    // It then builds root/docs/a.md, root/docs/sub/b.md and c.md, root/notes.md and an empty
    // root/zeta. The list sits alone in a 260 by 420 window with no margins.
    void SetUp() override
    {
        FoldersSection::resetSettings();
        base = temporaryFolder();
        root = base + "/root";
        makeFile(root + "/docs/a.md", "a");
        makeFile(root + "/docs/sub/b.md", "b");
        makeFile(root + "/docs/sub/c.md", "c");
        makeFile(root + "/notes.md", "n");
        makeFolder(root + "/zeta");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new TreeListView(&window);
        layout->addWidget(list);
        window.resize(260, 420);
        // With a presenter that does nothing, a context menu request returns at once instead of
        // showing a real menu.
        list->setMenuPresenter([](QMenu&, const QPoint&) {});
    }
    // Resets again, so settings written by this test do not reach the next one.
    void TearDown() override { FoldersSection::resetSettings(); }

    // Each call builds a fresh manager on the same list and host, and the caller owns it.
    // awakeFromNib comes before show, so whatever it restores is already in the list when the
    // window first appears.
    std::unique_ptr<TestManager> awake()
    {
        auto manager = std::make_unique<TestManager>(list, &host);
        manager->awakeFromNib();
        window.show();
        return manager;
    }

    // Reads the title of every row the list currently has, top to bottom, section headers
    // included. Children of collapsed rows are not rows and do not appear.
    QStringList rows() const
    {
        QStringList titles;
        for (int r = 0; r < list->numberOfRows(); ++r)
            titles << list->itemAtRow(r)->title();
        return titles;
    }

    // Checks each root folder itself, then searches under it, and returns the first match in root
    // order. It gives null when no root has an item for the path, for example a file whose change
    // the tree has not applied yet.
    FolderItemPtr rowOf(TestManager& manager, const QString& path)
    {
        for (const FolderItemPtr& top : manager.foldersNavigator()->rootFolders()) {
            if (top->fullPath() == path)
                return top;
            if (FolderItemPtr found = manager.foldersNavigator()->findItemAtPath(path, top))
                return found;
        }
        return nullptr;
    }

    QString base;
    QString root;
    QWidget window;
    TreeListView* list = nullptr;
    RecordingHost host;
};

TEST_F(Manager, AfterSetUpTheFourSectionsShowWithTheStoredRootsUnderFolders)
{
    // Auto-expand is off, so the restored root stays collapsed. Only its own title row appears
    // between FOLDERS and SCRATCH NOTES.
    platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_FOLDERS, QStringList { root });
    platform::UserDefaults::standard().setValue(Prefs::AUTO_EXPAND_FOLDER, false);
    auto manager = awake();
    EXPECT_EQ(rows(), (QStringList { "FAVORITES", "FOLDERS", "root", "SCRATCH NOTES", "SHADOW NOTES" }));
    EXPECT_EQ(manager->rootFolderPaths(), QStringList { root });
}

TEST_F(Manager, AddingARootStoresTheFoldersAtOnceAndFocusingStoresNothing)
{
    auto manager = awake();
    // The stored folder list is written as soon as a root is added, not at some later save.
    manager->addAsARootFolder(root);
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(Prefs::SESSION_RESTORE_FOLDERS), QStringList { root });
    // base + "/root/docs" is the same folder as root + "/docs". Focusing it adds it as a second
    // root in memory, but the stored list keeps only the added root.
    manager->focusRootFolder(base + "/root/docs");
    EXPECT_EQ(manager->rootFolderPaths(), (QStringList { root, root + "/docs" }));
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(Prefs::SESSION_RESTORE_FOLDERS), QStringList { root });
}

TEST_F(Manager, RevealingAFileInACollapsedFolderOpensTheChainSelectsAndScrolls)
{
    auto manager = awake();
    manager->addAsARootFolder(root);
    // Selecting b.md opens it through the host, so a document for it exists while its parent
    // folders are still collapsed.
    manager->foldersNavigator()->selectItemWithPath(root + "/docs/sub/b.md");
    RecordingDocument* document = host.documentFor(root + "/docs/sub/b.md");
    ASSERT_TRUE(document);
    const FolderItemPtr b = rowOf(*manager, root + "/docs/sub/b.md");
    ASSERT_FALSE(list->isItemExpanded(rowOf(*manager, root + "/docs")));

    // Revealing expands every collapsed folder from the root down to the file and leaves b.md's
    // row as the only selection.
    manager->revealDocument(document);
    EXPECT_TRUE(list->isItemExpanded(rowOf(*manager, root + "/docs")));
    EXPECT_TRUE(list->isItemExpanded(rowOf(*manager, root + "/docs/sub")));
    EXPECT_EQ(list->selectedRowIndexes(), QList<int> { list->rowForItem(b) });

    // A document with an empty URL gives neither a path to reveal nor one to favourite. The
    // selection stays on b.md and the recording section receives nothing.
    RecordingDocument untitled(QUrl{});
    manager->revealDocument(&untitled);
    manager->addDocumentToFavorites(&untitled);
    EXPECT_EQ(list->selectedRowIndexes(), QList<int> { list->rowForItem(b) });
    EXPECT_TRUE(manager->favorites->added.isEmpty());
}

TEST_F(Manager, FavoritesGetANotesPseudoURLAndAFilesPath)
{
    auto manager = awake();
    RecordingDocument note(QUrl{});
    note.pseudo = QUrl(QStringLiteral("pwscratch://n1?title=Idea"));
    note.scratchRecord = true;
    RecordingDocument file(QUrl::fromLocalFile(root + "/notes.md"));
    manager->addDocumentToFavorites(&note);
    manager->addDocumentToFavorites(&file);
    EXPECT_EQ(manager->favorites->added, (QStringList { "pwscratch://n1?title=Idea", root + "/notes.md" }));
}

TEST_F(Manager, QuickOpenAndReloadFlagsComeFromTheSections)
{
    auto manager = awake();
    RecordingDocument any(QUrl::fromLocalFile(root + "/notes.md"));
    EXPECT_FALSE(manager->isQuickOpenDocument(&any));
    // While the scratch section has a quick open in progress, the answer is true even for a null
    // document. The flag therefore comes from the sections, not from the document.
    manager->scratchDocumentsNavigator()->setIsQuickOpenInProgress(true);
    EXPECT_TRUE(manager->isQuickOpenDocument(nullptr));
    manager->scratchDocumentsNavigator()->setIsQuickOpenInProgress(false);

    // Turning reload off is checked on folders and shadow only. Turning it back on is checked on
    // all four sections.
    manager->turnOffNavigatorReload();
    EXPECT_FALSE(manager->foldersNavigator()->canReload());
    EXPECT_FALSE(manager->shadowDocumentsNavigator()->canReload());
    manager->turnOnNavigatorReload();
    for (SidebarNavigator* section : std::initializer_list<SidebarNavigator*> { manager->favoritesNavigator(),
             manager->foldersNavigator(), manager->scratchDocumentsNavigator(), manager->shadowDocumentsNavigator() })
        EXPECT_TRUE(section->canReload());
}

TEST_F(Manager, FocusFollowsTheListAndAnInPlaceEditTakesIt)
{
    auto manager = awake();
    manager->addAsARootFolder(root);
    EXPECT_FALSE(manager->isFocused());
    manager->focus();
    EXPECT_TRUE(manager->isFocused());
    // Starting an in-place edit moves keyboard focus into the row editor, so the manager no longer
    // counts as focused.
    list->editRow(list->rowForItem(rowOf(*manager, root + "/notes.md")));
    ASSERT_TRUE(list->isEditingRow());
    EXPECT_FALSE(manager->isFocused());
}

TEST_F(Manager, TheBaseFolderOfADocumentComesFromItsRoot)
{
    makeFolder(base + "/Notes/inner");
    makeFile(base + "/Notes/inner/page.md");
    makeFolder(base + "/Notes2/inner");
    auto manager = awake();
    manager->addAsARootFolder(base + "/Notes");
    manager->addAsARootFolder(base + "/Notes2");
    FoldersNavigator* folders = manager->foldersNavigator();
    // The base folder is stored as a map from the root's path to the chosen folder, here Notes2 to
    // Notes2/inner.
    folders->setAsBaseFolder(folders->rootFolders().at(1)->findChildAtPath(base + "/Notes2/inner"));
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryForKey(Notifications::BASE_URL_MAP),
        (QVariantMap { { base + "/Notes2", base + "/Notes2/inner" } }));

    RecordingDocument page(QUrl::fromLocalFile(base + "/Notes/inner/page.md"));
    // Notes/inner is expanded so that page.md has a row. page.item ties the document to that row,
    // which is how its root is found.
    list->expandItem(rowOf(*manager, base + "/Notes/inner"));
    page.item = rowOf(*manager, base + "/Notes/inner/page.md");
    // Notes has no base folder yet, so no base URL is given, even though the other root has one.
    EXPECT_FALSE(manager->baseURLOfDocument(&page));
    // Making the root Notes its own base folder gives page.md the URL of Notes.
    folders->setAsBaseFolder(folders->rootFolders().at(0));
    EXPECT_EQ(manager->baseURLOfDocument(&page), QUrl::fromLocalFile(base + "/Notes"));
}

TEST_F(Manager, AfterARestoreTheSidebarShowsTheExpandedTree)
{
    {
        // The first manager adds the root and expands docs and sub, and it is destroyed at the end
        // of this block. The second manager, built on the same list, has to show that tree again.
        auto first = awake();
        first->addAsARootFolder(root);
        list->expandItem(rowOf(*first, root + "/docs"));
        list->expandItem(rowOf(*first, root + "/docs/sub"));
    }
    auto manager = awake();
    // Within each folder, subfolders come before files and each group is in name order: under
    // root, docs and zeta come before notes.md, and under docs, sub comes before a.md.
    const QStringList expected { "FAVORITES", "FOLDERS", "root", "docs", "sub", "b.md", "c.md", "a.md", "zeta", "notes.md",
        "SCRATCH NOTES", "SHADOW NOTES" };
    EXPECT_EQ(rows(), expected);
    // Lets pending layout and paint events run, so the grab shows the restored rows and not an
    // unpainted window.
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    // Kept in the test's own temporary folder: run alone from a checkout, the test left it there.
    const QString path = QDir::temp().filePath("sidebar-after-restore.png");
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    EXPECT_FALSE(shot.isNull());
}

} // namespace

namespace {

// Quick Open delegate that ignores the start and the partial updates. Each finish replaces `paths`
// with the full paths of the final results and increments `finishes`, which the test waits on.
class QuickOpenHits : public TVXQuickSearchServiceDelegate {
public:
    void searchDidStartWithQueryString(const QString&) override {}
    void searchDidUpdateWithResult(const QList<QuickOpenSearchResult>&) override {}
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

// Nested roots, one inside a hidden folder and one inside an ignored one: every file Quick
// Open lists opens when chosen, through its row in a root whose tree shows it.
TEST_F(Manager, EveryFileQuickOpenListsOpensThroughItsRowInARootThatShowsIt)
{
    // The destructor removes both ignore preferences when the test leaves scope, including when an
    // ASSERT returns early. The rules set below therefore never reach later tests.
    struct RulesReset {
        ~RulesReset()
        {
            platform::UserDefaults::standard().removeObject(TVXNavigatorPreferencesFactory::IGNORED_FILES_AND_FOLDERS);
            platform::UserDefaults::standard().removeObject(TVXNavigatorPreferencesFactory::SHOULD_IGNORE_HIDDEN);
        }
    } reset;
    // With "build" ignored and hidden items ignored, qo1's own tree hides .hid and a/b/c/build.
    // The files under them can only show through the roots added for them.
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString("build");
    TVXNavigatorPreferencesFactory::setShouldIgnoreHiddenFilesAndFolders(true);
    const QString qo1 = base + "/qo1";
    const QStringList roots { qo1, qo1 + "/sub", qo1 + "/.hid/hroot", qo1 + "/a/b/c/build" };
    for (const char* file : { "okay-top.md", "sub/okay-sub.md", ".hid/hroot/okay-hidden.md", "a/b/c/build/okay-built.md" })
        ASSERT_TRUE(makeFile(qo1 + "/" + file));
    auto manager = awake();
    for (const QString& path : roots)
        manager->addAsARootFolder(path);
    // Roots keep the order they were added in. A root nested inside another is still kept as its
    // own entry.
    ASSERT_EQ(manager->rootFolderPaths(), roots);

    // The search runs over every root path, yet each file must be listed once, even okay-sub.md,
    // which lies under both qo1 and qo1/sub. The results are sorted because their order is not
    // what is checked.
    TVXQuickSearchService service(manager->rootFolderPaths());
    QuickOpenHits hits;
    service.setDelegate(&hits);
    service.searchWithPattern("okay");
    ASSERT_TRUE(waitUntil([&] { return hits.finishes == 1; }));
    QStringList listed = hits.paths;
    listed.sort();
    ASSERT_EQ(listed, (QStringList { qo1 + "/.hid/hroot/okay-hidden.md", qo1 + "/a/b/c/build/okay-built.md",
                          qo1 + "/okay-top.md", qo1 + "/sub/okay-sub.md" }));

    struct Case {
        QString path;
        QString root; // the root of its row
    };
    // Each file's row must sit under the outermost root whose tree shows it. okay-sub.md therefore
    // belongs to qo1, not qo1/sub, while the hidden and ignored files belong to the roots made for
    // them.
    const Case cases[] = {
        { qo1 + "/okay-top.md", qo1 },
        { qo1 + "/sub/okay-sub.md", qo1 },
        { qo1 + "/.hid/hroot/okay-hidden.md", qo1 + "/.hid/hroot" },
        { qo1 + "/a/b/c/build/okay-built.md", qo1 + "/a/b/c/build" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Counting before and after checks that each reveal requests exactly one open.
        const qsizetype before = host.opened.size();
        manager->revealPath(c.path);
        ASSERT_EQ(host.opened.size(), before + 1) << "nothing opened";
        EXPECT_EQ(host.opened.last(), QUrl::fromLocalFile(c.path));
        // The document knows its row, in the root that holds it.
        RecordingDocument* document = host.documentFor(c.path);
        ASSERT_TRUE(document);
        // The document holds its row weakly, so it is locked to check that the row is still alive.
        const FolderItemPtr row = document->item.lock();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->fullPath(), c.path);
        ASSERT_TRUE(row->rootFolder());
        EXPECT_EQ(row->rootFolder()->fullPath(), c.root);
    }

    // Listed before the tree has its row (its change not applied yet): opened all the same.
    const QString fresh = qo1 + "/okay-fresh.md";
    // The file is made on disk after the roots were added, and the tree has not yet applied that
    // change. The reveal has to open it from the path alone.
    ASSERT_TRUE(makeFile(fresh));
    ASSERT_FALSE(rowOf(*manager, fresh));
    const qsizetype before = host.opened.size();
    manager->revealPath(fresh);
    ASSERT_EQ(host.opened.size(), before + 1);
    EXPECT_EQ(host.opened.last(), QUrl::fromLocalFile(fresh));
    EXPECT_TRUE(host.documentFor(fresh));
    // One that cannot be opened says why.
    const QString vanished = qo1 + "/okay-vanished.md";
    // This path was never created, so the reveal must report exactly one error rather than open
    // anything.
    manager->revealPath(vanished);
    EXPECT_EQ(host.errorsShown.size(), 1);
}
