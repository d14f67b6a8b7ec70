// The folders section's answers to clicks, double clicks, renames, the delete key and expansion.
#include "FoldersFixture.h"
#include "../../shell/document/RecordingDialogs.h"
#include "platform/tabs/TabView.h"
#include "platform/tabs/TabViewItem.h"

#include <QTabBar>
#include "tools/QuickOpenResultsModel.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>

using namespace penwick;
using namespace penwick::test;

namespace {

// A new section starts with an empty, expanded FOLDERS row, a 36-character identifier and order
// weight 10. With the collapse preference set beforehand, a section added to a fresh controller
// starts with its root row collapsed.
TEST_F(FoldersSection, ANewSectionHasAnEmptyFoldersRowExpandedUnlessCollapsedBefore)
{
    EXPECT_EQ(section->rootItem()->title(), "FOLDERS");
    EXPECT_EQ(section->rootItem()->numberOfChildren(), 0u);
    // The identifier is checked only by its length, never by its content.
    EXPECT_EQ(section->rootItem()->identifier().size(), 36);
    EXPECT_TRUE(list.isItemExpanded(section->rootItem()));
    EXPECT_EQ(section->orderWeight(), 10);

    // The preference is set before a second list, controller and navigator are built, so only that
    // new section is expected to start collapsed. The fixture's own section existed before the
    // preference was set.
    platform::UserDefaults::standard().setValue(Prefs::OUTLINE_COLLAPSE_FOLDER, true);
    TreeListView other;
    SourceListController otherController(&other);
    FoldersNavigator collapsed(&other, nullptr, &host);
    otherController.addOutlineItem(&collapsed);
    EXPECT_FALSE(other.isItemExpanded(collapsed.rootItem()));
}

// Each kind of row below the header must be at least as tall as the icon it shows, so that no icon
// is clipped.
TEST_F(FoldersSection, EveryRowHasRoomForItsWholeIcon)
{
    addRoot();
    // Rows share the height of the first row, a group header without an icon.
    const int small = list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
    // When the list has no valid icon size, the style's small-icon metric is used for both sides,
    // so there is always a height to compare against.
    const QSize icon = list.iconSize().isValid() ? list.iconSize() : QSize(small, small);
    // The root, a folder and a file: the three kinds of row that carry an icon.
    for (const QString& path : { root, root + "/docs", root + "/notes.md" }) {
        SCOPED_TRACE(path.toStdString());
        const FolderItemPtr item = row(path);
        ASSERT_TRUE(item);
        const QModelIndex index = list.listModel()->indexForItem(item.get());
        // A row without an icon would pass the height check trivially, so the icon's presence is
        // asserted first.
        ASSERT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_GE(list.visualRect(index).height(), icon.height());
    }
}

// A selection expands or collapses a folder and opens nothing for it. A file's selection is handed
// to the host, and the in-progress flag tracks that open until the host completes it.
TEST_F(FoldersSection, AClickTogglesAFolderAndQuickOpensAFile)
{
    addRoot();
    const FolderItemPtr docs = row(root + "/docs");
    ASSERT_TRUE(docs);
    // Two selections of the same folder: the first expands it, the second collapses it again.
    section->handleSelection(docs);
    EXPECT_TRUE(list.isItemExpanded(docs));
    section->handleSelection(docs);
    EXPECT_FALSE(list.isItemExpanded(docs));
    EXPECT_TRUE(host.opened.isEmpty());

    // A real click on the file's row.
    const FolderItemPtr notes = row(root + "/notes.md");
    const QRect rect = list.visualRect(list.listModel()->indexForItem(notes.get()));
    // The click goes through the viewport's own mouse handling instead of calling handleSelection
    // directly.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_EQ(host.opened, QList<QUrl> { QUrl::fromLocalFile(root + "/notes.md") });
    RecordingDocument* document = host.documentFor(root + "/notes.md");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileSystemItem(), notes);
    EXPECT_FALSE(document->quickOpen.has_value()); // the window makes it a quick-open tab
    EXPECT_FALSE(section->isQuickOpenInProgress());

    // The flag is up while the document is being opened.
    host.completeAtOnce = false;
    // With completeAtOnce off, the host holds the open until completeNext, so the flag can be seen
    // between the request and its completion.
    section->handleSelection(notes);
    EXPECT_TRUE(section->isQuickOpenInProgress());
    host.completeNext();
    EXPECT_FALSE(section->isQuickOpenInProgress());

    // Selecting the header opens nothing: the count stays at the two opens from the click and the
    // held selection.
    section->handleSelection(section->rootItem());
    EXPECT_EQ(host.opened.size(), 2);
}

// The row outlives its file here, because nothing turns the event loop between the removal and the
// selection. The open is still attempted once, no error reaches the person, and the flag drops.
TEST_F(FoldersSection, AClickOnADeletedFileTriesToOpenItAndFailsSilently)
{
    addRoot();
    const FolderItemPtr notes = row(root + "/notes.md");
    QFile::remove(root + "/notes.md");
    section->handleSelection(notes);
    EXPECT_EQ(host.opened.size(), 1);
    EXPECT_TRUE(host.errorsShown.isEmpty());
    EXPECT_FALSE(section->isQuickOpenInProgress());
}

// A name shows the same in the sidebar, in Quick Open and on a tab: one line, with what would
// break it, widen it or reorder it written out.
TEST_F(FoldersSection, ANameThatHidesItsKindShowsTheSameInTheSidebarQuickOpenAndTabs)
{
    // Each case pairs a name on disk with the text every view must show. Control,
    // bidirectional-override and separator characters become backslash escapes; an accented letter
    // is shown unchanged.
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        { QString::fromUtf16(u"rtl-\u202Edm.txt"), QStringLiteral("rtl-\\u202Edm.txt") },
        { QStringLiteral("new\nline.md"), QStringLiteral("new\\nline.md") },
        { QStringLiteral("tab\tgap.md"), QStringLiteral("tab\\tgap.md") },
        { QString::fromUtf16(u"ls\u2028sep.md"), QStringLiteral("ls\\u2028sep.md") },
        { QString::fromUtf16(u"bell\u0007.md"), QStringLiteral("bell\\u0007.md") },
        { QString::fromUtf16(u"caf\u00E9.md"), QString::fromUtf16(u"caf\u00E9.md") },
    };
    for (const auto& c : cases)
        ASSERT_TRUE(makeFile(root + "/docs/" + c.name, "x")) << c.name.toStdString();
    addRoot();
    const FolderItemPtr docs = row(root + "/docs");
    ASSERT_TRUE(docs);
    // docs is expanded so that its entries are read and given rows.
    list.expandItem(docs);
    QList<QuickOpenSearchResult> results;
    for (const auto& c : cases)
        results << QuickOpenSearchResult(root + "/docs/" + c.name, 1);
    QuickOpenResultsModel quickOpen;
    // The query "l" makes every result carry highlight ranges. The root list is what the expected
    // path text "root/docs/…" is relative to.
    quickOpen.reload(results, QStringLiteral("l"), { root });
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.shown.toStdString());
        const FolderItemPtr item = row(root + "/docs/" + c.name);
        ASSERT_TRUE(item);
        const QModelIndex sidebar = list.listModel()->indexForItem(item.get());
        EXPECT_EQ(sidebar.data(Qt::DisplayRole).toString(), c.shown);
        EXPECT_EQ(sidebar.data(Qt::EditRole).toString(), c.name) << "a rename starts from the name itself";
        // Row i of the results is read as case i, since reload is given the results in case order.
        // Highlights are ranges in the shown text: in "new\\nline.md" the l is at index 5, while
        // in the name itself it is at index 4.
        const QModelIndex found = quickOpen.index(i);
        EXPECT_EQ(found.data(Qt::DisplayRole).toString(), c.shown);
        EXPECT_EQ(found.data(QuickOpenResultsModel::PathTextRole).toString(), QStringLiteral("root/docs/") + c.shown);
        // A fresh TabView for each case keeps the new tab at index 0.
        platform::TabView tabs;
        QObject identifier;
        auto* tab = new platform::TabViewItem(&identifier, &tabs);
        tab->setLabel(c.name);
        tab->setView(new QWidget);
        tabs.addTabViewItem(tab);
        EXPECT_EQ(tabs.tabBar()->tabText(0), c.shown);
        // The typed letter is marked where it shows.
        for (const QuickOpenTextRange& range : found.data(QuickOpenResultsModel::HighlightsRole).value<QList<QuickOpenTextRange>>())
            EXPECT_EQ(c.shown.mid(range.start, range.length).toLower(), QStringLiteral("l"));
    }
}

// A double click opens a file as a lasting document, expands a folder, and reports a file that has
// gone. On the header it only clears the quick-open flag.
TEST_F(FoldersSection, ADoubleClickOpensForGoodAndShowsFailures)
{
    addRoot();
    section->handleDoubleClickForItem(row(root + "/notes.md"));
    RecordingDocument* document = host.documentFor(root + "/notes.md");
    ASSERT_TRUE(document);
    // quickOpen holds false here, whereas after a single click it is left without a value.
    EXPECT_EQ(document->quickOpen, false);

    const FolderItemPtr docs = row(root + "/docs");
    section->handleDoubleClickForItem(docs);
    EXPECT_TRUE(list.isItemExpanded(docs));

    const FolderItemPtr gone = row(root + "/docs/a.md");
    QFile::remove(root + "/docs/a.md");
    section->handleDoubleClickForItem(gone);
    // The recorded error joins the title, the full path and the code the host received with "|".
    EXPECT_EQ(host.errorsShown, QStringList { "a.md|" + root + "/docs/a.md|260" });

    // The flag is raised by hand, to show that a double click on the header clears it.
    section->setIsQuickOpenInProgress(true);
    section->handleDoubleClickForItem(section->rootItem());
    EXPECT_FALSE(section->isQuickOpenInProgress());
}

// While the session restores, a file's selection opens nothing and a folder's selection does not
// expand it.
TEST_F(FoldersSection, WhileTheSessionRestoresClicksDoNothing)
{
    addRoot();
    section->setRestoreInSession(true);
    section->handleSelection(row(root + "/notes.md"));
    section->handleSelection(row(root + "/docs"));
    EXPECT_TRUE(host.opened.isEmpty());
    EXPECT_FALSE(list.isItemExpanded(row(root + "/docs")));
}

TEST_F(FoldersSection, WhileExpandedFoldersAreRestoredNothingOpens)
{
    const FolderItemPtr first = addRoot();
    list.expandItem(row(root + "/docs"));
    list.expandItem(row(root + "/docs/sub"));
    // The expansions made before the removal are what restoreExpandedItemsOfRoot brings back on
    // the new item for the same path.
    section->removeRootFolderItem(first);
    const FolderItemPtr again = addRoot();
    section->restoreExpandedItemsOfRoot(again);
    EXPECT_TRUE(list.isItemExpanded(row(root + "/docs/sub")));
    EXPECT_TRUE(host.opened.isEmpty());
    // The restoring flag is down again once restoreExpandedItemsOfRoot returns.
    EXPECT_FALSE(section->isRestoringExpandedItems());
}

TEST_F(FoldersSection, RenamingMovesTheFileAndItsIdentifier)
{
    addRoot();
    const FolderItemPtr notes = row(root + "/notes.md");
    // setObjectValue is given the new name alone, not a path; the item keeps its object and takes
    // the new path.
    section->setObjectValue(QStringLiteral("journal.md"), notes);
    EXPECT_TRUE(QFile::exists(root + "/journal.md"));
    EXPECT_FALSE(QFile::exists(root + "/notes.md"));
    EXPECT_EQ(notes->title(), "journal.md");
    // The remembered expansion is filed by identifier: it names the file where it is now.
    EXPECT_EQ(notes->identifier(), root + "/journal.md");
}

// Each case is refused with one alert, and neither the file, the item nor the existing target
// changes. Two names collide with a file and a folder; two hold a slash.
TEST_F(FoldersSection, ARenameOntoATakenNameOrWithASlashMovesNothingAndSaysWhy)
{
    RecordingDialogs dialogs;
    addRoot();
    const FolderItemPtr notes = row(root + "/notes.md");
    // taken.md holds "keep", so the end of the test can prove it was not overwritten.
    makeFile(root + "/taken.md", "keep");
    const QString slash = QStringLiteral("A name cannot be empty, \".\" or \"..\", or hold a \"/\".");
    const struct {
        QString name;
        QString reason;
    } cases[] = {
        { QStringLiteral("taken.md"), QStringLiteral("'taken.md' already exists.") },
        { QStringLiteral("docs"), QStringLiteral("'docs' already exists.") },
        { QStringLiteral("../escaped.md"), slash },
        { QStringLiteral("docs/x.md"), slash },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Cleared on every pass, so exactly one alert per failed rename is counted.
        dialogs.alerts.clear();
        section->setObjectValue(c.name, notes);
        EXPECT_EQ(notes->fullPath(), root + "/notes.md");
        EXPECT_EQ(notes->title(), "notes.md");
        ASSERT_EQ(dialogs.alerts.size(), 1);
        EXPECT_EQ(dialogs.alerts[0].messageText, "'notes.md' could not be renamed");
        EXPECT_EQ(dialogs.alerts[0].informativeText, c.reason);
    }
    EXPECT_TRUE(QFile::exists(root + "/notes.md"));
    // This is the place "../escaped.md" names from the root, that is, beside the root in base.
    EXPECT_FALSE(QFile::exists(base + "/escaped.md"));
    QFile taken(root + "/taken.md");
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "keep");
}

TEST_F(FoldersSection, RenamingAFolderRewritesTheRowsBelowItAndARootKeepsItsWatcher)
{
    const FolderItemPtr top = addRoot();
    const FolderItemPtr docs = row(root + "/docs");
    list.expandItem(docs);
    list.expandItem(row(root + "/docs/sub"));
    section->setObjectValue(QStringLiteral("papers"), docs);
    EXPECT_EQ(docs->fullPath(), root + "/papers");
    // docs and sub were both expanded before the rename, so b.md already had a row, and it is
    // found under the new path.
    const FolderItemPtr b = row(root + "/papers/sub/b.md");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title(), "b.md");

    // Renaming the root itself changes the root path list, and the single watcher moves to the new
    // path.
    section->setObjectValue(QStringLiteral("renamed-root"), top);
    EXPECT_EQ(section->rootFolderPaths(), QStringList { base + "/renamed-root" });
    ASSERT_EQ(section->fileWatchers().size(), 1u);
    EXPECT_EQ(section->fileWatchers().front()->path(), base + "/renamed-root");
    // Waiting for readiness first ensures the watcher, now at the new path, sees fresh.md being
    // made.
    ASSERT_TRUE(waitUntil([&] { return section->fileWatchers().front()->isReady(); }));
    makeFile(base + "/renamed-root/fresh.md");
    EXPECT_TRUE(waitUntil([&] { return row(base + "/renamed-root/fresh.md") != nullptr; }));
    // Still one root: the rename added no second one.
    EXPECT_EQ(section->rootFolders().size(), 1u);
}

// The delete key asks first. A "no" leaves the file and its row; a "yes" moves the file to the
// Trash and drops the row. The header is never offered for deletion.
TEST_F(FoldersSection, TheDeleteKeyAsksAndMovesTheItemToTheTrash)
{
    addRoot();
    const FolderItemPtr notes = row(root + "/notes.md");
    confirmTrash = false;
    section->handleDeleteKeyForItem(notes);
    // Each question is recorded as its message and informative text joined by "|".
    EXPECT_EQ(confirmations, QStringList { "Delete 'notes.md'?|The item will be moved to the Trash" });
    EXPECT_TRUE(QFile::exists(root + "/notes.md"));
    EXPECT_TRUE(row(root + "/notes.md"));

    confirmTrash = true;
    section->handleDeleteKeyForItem(notes);
    EXPECT_FALSE(QFile::exists(root + "/notes.md"));
    EXPECT_FALSE(row(root + "/notes.md"));
    // The file is expected in Trash/files under the data location, under its own name.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/notes.md";
    EXPECT_TRUE(QFile::exists(trash)) << trash.toStdString();

    // The header asks nothing, so the count stays at the two earlier questions.
    section->handleDeleteKeyForItem(section->rootItem());
    EXPECT_EQ(confirmations.size(), 2);
}

TEST_F(FoldersSection, ReturnOnTheTrashQuestionKeepsTheItem)
{
    // The section as the program makes it, asking through a real message box.
    TreeListView otherList;
    SourceListController otherController(&otherList);
    FoldersNavigator asking(&otherList, nullptr, &host);
    otherController.addOutlineItem(&asking);
    asking.openFolderInternally(root, false);
    const FolderItemPtr notes = asking.findItemAtPath(root + "/notes.md", asking.rootFolders().front());
    ASSERT_TRUE(notes);
    QStringList buttons;
    QString defaultButton;
    // handleDeleteKeyForItem shows the box modally, so the inspection is queued on a zero timer
    // and runs inside the box's own event loop, once the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The person typing on presses Return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    // This returns only after the Return key has closed the box.
    asking.handleDeleteKeyForItem(notes);
    EXPECT_EQ(buttons, (QStringList { "Yes", "Cancel" }));
    // Cancel being the default button is what makes Return keep the item.
    EXPECT_EQ(defaultButton, "Cancel");
    EXPECT_TRUE(QFile::exists(root + "/notes.md"));
    EXPECT_TRUE(host.trashed.isEmpty());
}

// A folder's entries are read on its first expansion only. Expanding it again after a collapse
// adds no duplicate rows.
TEST_F(FoldersSection, AFolderIsReadOnceOnItsFirstExpansion)
{
    addRoot();
    const FolderItemPtr docs = row(root + "/docs");
    // Before any expansion, docs has not been read.
    EXPECT_FALSE(docs->isChildrenPopulated());
    list.expandItem(docs);
    EXPECT_EQ(childTitles(docs), (QStringList { "sub", "a.md" }));
    list.collapseItem(docs);
    list.expandItem(docs);
    EXPECT_EQ(childTitles(docs), (QStringList { "sub", "a.md" }));
    // A row two levels down points to the root's own item as its root folder.
    EXPECT_EQ(row(root + "/docs/sub")->rootFolder(), row(root));
}

TEST_F(FoldersSection, AHugeRootIsReadOnAWorkerAndShowsItsChildrenWatchAndExpansionWhenRead)
{
    // Three entries exceed the limit of 2, so restoreFolders lists this root on a worker.
    section->rootEntriesReadAtOnce = 2; // the root holds three
    // Auto-expand, a remembered expansion of docs filed under the root's path, and the root in the
    // session: all three must take effect only once the worker's listing arrives.
    platform::UserDefaults::standard().setValue(Prefs::AUTO_EXPAND_FOLDER, true);
    QVariantMap expanded;
    expanded.insert(root, QStringList { root + "/docs" });
    platform::UserDefaults::standard().setValue(Prefs::OUTLINE_EXPANDED_ITEMS, expanded);
    platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_FOLDERS, QStringList { root });
    ASSERT_TRUE(section->restoreFolders());

    // The row is there at once; the window did not wait for its children.
    ASSERT_EQ(section->rootFolders().size(), 1u);
    const FolderItemPtr top = section->rootFolders().front();
    EXPECT_TRUE(section->isListingRoot(top));
    EXPECT_FALSE(top->isChildrenPopulated());
    EXPECT_EQ(top->numberOfChildren(), 0u);
    EXPECT_TRUE(section->fileWatchers().empty());
    EXPECT_EQ(section->rootFolderPaths(), QStringList { root });
    list.expandItem(top); // an expansion meanwhile reads nothing here
    EXPECT_FALSE(top->isChildrenPopulated());

    // waitUntil turns the event loop until the worker's listing has been applied.
    ASSERT_TRUE(waitUntil([&] { return top->isChildrenPopulated(); }));
    EXPECT_FALSE(section->isListingRoot(top));
    EXPECT_EQ(childTitles(top), (QStringList { "docs", "zeta", "notes.md" }));
    EXPECT_EQ(row(root + "/notes.md")->rootFolder(), top);
    // The watcher appears together with the children; there was none while the listing ran.
    EXPECT_EQ(section->fileWatchers().size(), 1u);
    EXPECT_TRUE(list.isItemExpanded(top));
    // The remembered expansion below it comes back once its rows are there.
    EXPECT_EQ(childTitles(row(root + "/docs")), (QStringList { "sub", "a.md" }));
    EXPECT_TRUE(list.isItemExpanded(row(root + "/docs")));
}

// A root removed before its worker finishes gets no children, no callback and no watcher.
TEST_F(FoldersSection, AHugeRootRemovedWhileItIsReadGetsNeitherChildrenNorAWatch)
{
    section->rootEntriesReadAtOnce = 2;
    int listed = 0;
    // The callback counts each listing delivered for this root.
    const FolderItemPtr top = section->openFolderInternally(root, false, [&](const FolderItemPtr&) { ++listed; });
    ASSERT_TRUE(top);
    section->removeRootFolderItem(top);
    EXPECT_TRUE(section->rootFolders().empty());
    // A second root, small, read at once, tells when the worker's turn has certainly come.
    section->rootEntriesReadAtOnce = 2000;
    const FolderItemPtr other = addRoot(root + "/docs");
    ASSERT_TRUE(other);
    ASSERT_EQ(section->rootFolders().size(), 1u);
    // Waiting for the global pool and then turning the event loop twice lets the worker's result,
    // and anything it queues back, reach the section before counting.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // listed stays zero: the callback never ran for the removed root.
    EXPECT_EQ(listed, 0);
    EXPECT_FALSE(top->isChildrenPopulated());
    EXPECT_EQ(section->rootFolders().size(), 1u);
    // The only watcher belongs to the docs root.
    EXPECT_EQ(section->fileWatchers().size(), 1u);
}

} // namespace
