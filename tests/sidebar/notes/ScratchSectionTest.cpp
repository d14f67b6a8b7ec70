// The "SCRATCH NOTES" section on a real database and a real list.
#include "NotesFixture.h"
#include "sidebar/SidebarSortingOptionsWindowController.h"

#include <QButtonGroup>

using namespace penwick;
using namespace penwick::test;

namespace {

// Builds the scratch section on demand, so a test can store notes before the section first reads
// them.
class ScratchSection : public NotesFixture {
protected:
    void make()
    {
        section = std::make_unique<ScratchDocumentsNavigator>(&list, &favorites);
        controller.addOutlineItem(section.get());
    }
    void TearDown() override
    {
        // The section goes before the base class closes the controller and the database.
        section.reset();
        NotesFixture::TearDown();
    }
    // Searches only the root's direct children by identifier and returns null when nothing
    // matches, which tests use to check that a row is gone.
    TreeListItemPtr row(const QString& id) const
    {
        for (const auto& child : section->rootItem()->children()) {
            if (child->identifier() == id)
                return child;
        }
        return nullptr;
    }

    std::unique_ptr<ScratchDocumentsNavigator> section;
};

TEST_F(ScratchSection, EveryRowIsAnEditableScratchNoteUnderItsRoot)
{
    store<ScratchDocument>({ scratch("s1", "One", 1) });
    make();
    // Root and rows share one icon and both count as editable, while only the root is expandable.
    EXPECT_EQ(section->orderWeight(), 15);
    EXPECT_EQ(section->rootItem()->title(), "SCRATCH NOTES");
    const QIcon image = section->iconForItem(row("s1"));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(section->iconForItem(section->rootItem()).cacheKey(), image.cacheKey());
    EXPECT_TRUE(section->shouldEditItem(row("s1")));
    EXPECT_TRUE(section->shouldEditItem(section->rootItem()));
    EXPECT_TRUE(section->isItemExpandable(section->rootItem()));
    EXPECT_FALSE(section->isItemExpandable(row("s1")));
    EXPECT_EQ(visibleTitles(), (QStringList { "SCRATCH NOTES", "One" }));
}

// A title with control characters shows them, one line; renaming starts from the title as stored.
TEST_F(ScratchSection, ARowShowsTheControlCharactersOfItsTitle)
{
    // The title mixes a newline, a tab, U+0001 and U+007F; the display role shows each as an
    // escape so the row stays on one line, while the edit role keeps the raw text for renaming.
    const QString title = QStringLiteral("one\ntwo\tthree") + QChar(1) + QStringLiteral("end") + QChar(0x7F);
    store<ScratchDocument>({ scratch("s1", title, 1) });
    make();
    const QModelIndex index = list.listModel()->indexForItem(row("s1").get());
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QStringLiteral(R"(one\ntwo\tthree\u0001end\u007F)"));
    EXPECT_EQ(index.data(Qt::EditRole).toString(), title);
}

TEST_F(ScratchSection, RowsSortAsTheSettingsSay)
{
    // Fetch order: banana, Apple, apple, cherry (created 2, 1, 3, 4).
    store<ScratchDocument>({ scratch("b", "banana", 2, 9), scratch("A1", "Apple", 1, 1), scratch("a2", "apple", 3, 3), scratch("c", "cherry", 4, 2) });
    // Traced with created 2,1,3,4 and updated 9,1,3,2 for banana, Apple, apple, cherry: the
    // default, and by 3 with order 0, give newest creation first (4,3,2,1); by 1 with order 1
    // gives oldest update first (1,2,3,9); by 2 compares titles without regard to case, so the two
    // apples tie and either may lead; by 7 keeps the fetch order.
    struct Case {
        std::optional<int> by;
        std::optional<int> order;
        QStringList expected; // "*" matches apple or Apple
    };
    const QList<Case> cases {
        { std::nullopt, std::nullopt, { "cherry", "apple", "banana", "Apple" } },
        { 3, 0, { "cherry", "apple", "banana", "Apple" } },
        { 1, 1, { "Apple", "cherry", "apple", "banana" } },
        { 7, 1, { "banana", "Apple", "apple", "cherry" } },
        { 2, 1, { "*", "*", "banana", "cherry" } },
        { 2, 0, { "cherry", "banana", "*", "*" } },
    };
    make();
    // Settings are reset on each pass, so a case with no by really has no keys, and
    // rebuildChildren makes the section read them again.
    for (const Case& c : cases) {
        resetSettings();
        if (c.by)
            setSort(Prefs::SORTING_SCRATCH_BY, *c.by, Prefs::SORTING_SCRATCH_ORDER, *c.order);
        section->rebuildChildren();
        const QStringList got = titles(section->rootItem());
        ASSERT_EQ(got.size(), c.expected.size());
        for (int i = 0; i < got.size(); ++i) {
            if (c.expected[i] == "*")
                EXPECT_EQ(got[i].toLower(), "apple") << i;
            else
                EXPECT_EQ(got[i], c.expected[i]) << (c.by ? *c.by : -1) << " " << i;
        }
    }
}

// With an unknown sort key, Sort Options opens no modal window and leaves the stored key at 7.
TEST_F(ScratchSection, AnInvalidSortKeyMakesSortOptionsDoNothing)
{
    setSort(Prefs::SORTING_SCRATCH_BY, 7, Prefs::SORTING_SCRATCH_ORDER, 1);
    make();
    bool shown = false;
    // Queued before the trigger, it runs either inside a dialog's own event loop, if one opens, or
    // at the processEvents call that follows.
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; if (shown) QApplication::activeModalWidget()->close(); });
    trigger(section->menuItemForItem(section->rootItem()), "Sort Options...");
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(Prefs::SORTING_SCRATCH_BY), 7);
}

TEST_F(ScratchSection, RenamingStoresTheTitleMovesTheRowAndTellsOpenTabs)
{
    // Sorting by title, ascending, is set first, so renaming alpha to zulu moves s1 after beta.
    setSort(Prefs::SORTING_SCRATCH_BY, 2, Prefs::SORTING_SCRATCH_ORDER, 1);
    store<ScratchDocument>({ scratch("s1", "alpha", 1), scratch("s2", "beta", 2) });
    make();
    MiniNoteEditedRecorder edits;
    section->setObjectValue(QStringLiteral("zulu"), row("s1"));
    EXPECT_EQ(titles(section->rootItem()), (QStringList { "beta", "zulu" }));
    EXPECT_EQ(Realm::objectForPrimaryKey<ScratchDocument>("s1")->title(), "zulu");

    // An empty title is stored as empty, and the new URL keeps an empty title query.
    section->setObjectValue(QString(""), row("s2"));
    EXPECT_EQ(Realm::objectForPrimaryKey<ScratchDocument>("s2")->title(), "");
    // One notification per rename of a note; the old URL carries the title from before the change.
    ASSERT_EQ(edits.posted.size(), 2);
    EXPECT_EQ(edits.posted[0].value(Notifications::MINI_NOTE_EDITED_OLDURL_PAYLOAD).toUrl().toString(), "pwscratch://s1?title=alpha");
    const QVariantMap emptied = edits.posted[1];
    EXPECT_EQ(emptied.value(Notifications::MINI_NOTE_EDITED_TITLE_PAYLOAD).toString(), "");
    EXPECT_EQ(emptied.value(Notifications::MINI_NOTE_EDITED_NEWURL_PAYLOAD).toUrl().query(), "title=");

    // The root's title stays.
    section->setObjectValue(QStringLiteral("Renamed root"), section->rootItem());
    EXPECT_EQ(section->rootItem()->title(), "SCRATCH NOTES");
    // Renaming the root posts nothing.
    EXPECT_EQ(edits.posted.size(), 2);
}

TEST_F(ScratchSection, DeleteOnTheRootLogsOnlyCancelKeepsAndYesRemovesButLeavesTheTab)
{
    store<ScratchDocument>({ scratch("s1", "Keep me", 1) });
    make();
    AlertAnswerer alerts;
    // Delete on the root shows no question and removes nothing.
    section->handleDeleteKeyForItem(section->rootItem());
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(ScratchDocument::fetchAllItems().size(), 1);

    alerts.expect("Cancel");
    section->handleDeleteKeyForItem(row("s1"));
    EXPECT_EQ(alerts.shown, QStringList { "Delete 'Keep me'?|You cannot undo this action|Yes,Cancel" });
    EXPECT_EQ(ScratchDocument::fetchAllItems().size(), 1);

    // Opened first, so the test can check that deletion leaves the open document in place, still
    // pointing at host s1.
    section->handleDoubleClickForItem(row("s1"));
    ASSERT_EQ(notes.documents.size(), 1u);
    alerts.expect("Yes");
    trigger(section->menuItemForItem(row("s1")), "Delete...");
    EXPECT_TRUE(ScratchDocument::fetchAllItems().isEmpty());
    EXPECT_EQ(section->rootItem()->numberOfChildren(), 0u);
    EXPECT_EQ(notes.documents.size(), 1u);
    EXPECT_EQ(notes.documents[0]->pseudoURL()->host(), "s1");
}

TEST_F(ScratchSection, ReturnOnTheDeleteQuestionKeepsTheNote)
{
    // A person typing on, unaware the keys went to the sidebar, answers with Return.
    store<ScratchDocument>({ scratch("s1", "Keep me", 1) });
    make();
    AlertAnswerer alerts;
    // Cancel is the box's default button, so Return keeps the note and its row.
    alerts.expectReturn();
    section->handleDeleteKeyForItem(row("s1"));
    EXPECT_EQ(alerts.shown, QStringList { "Delete 'Keep me'?|You cannot undo this action|Yes,Cancel" });
    EXPECT_EQ(alerts.defaults, QStringList { "Cancel" });
    EXPECT_EQ(ScratchDocument::fetchAllItems().size(), 1);
    EXPECT_TRUE(row("s1"));
}

TEST_F(ScratchSection, ANoteCommittedByAnotherProgramAppearsUnaided)
{
    make();
    // The helper, given the prefix "from mini ", commits a note titled "from mini 0"; the section
    // must show it within 60 seconds with no call from the test.
    ASSERT_EQ(runHelper({ "write", folder, "1", "from mini " }), 0);
    ASSERT_TRUE(waitUntil([&] { return section->rootItem()->numberOfChildren() == 1; }, 60000));
    EXPECT_EQ(titles(section->rootItem()), QStringList { "from mini 0" });
    EXPECT_TRUE(visibleTitles().contains("from mini 0"));
}

TEST_F(ScratchSection, TheCollapseOutlivesTheSection)
{
    make();
    // The collapse survives the section: a new section over another list reports its root
    // collapsed before it is added and shows it collapsed after.
    list.collapseItem(section->rootItem());
    controller.close();
    section.reset();
    TreeListView other;
    SourceListController otherController(&other);
    ScratchDocumentsNavigator again(&other, &favorites);
    EXPECT_FALSE(again.isRootExpanded());
    otherController.addOutlineItem(&again);
    EXPECT_FALSE(other.isItemExpanded(again.rootItem()));
    otherController.close();
}

TEST_F(ScratchSection, OpeningMenusFavouritesAndReveal)
{
    store<ScratchDocument>({ scratch("s1", "One", 1), scratch("s2", "Two", 2) });
    make();
    EXPECT_EQ(menuTitles(section->menuItemForItem(row("s1"))), (QStringList { "Open", "Rename", "-", "Add to Favorites", "-", "Delete..." }));
    EXPECT_EQ(menuTitles(section->menuItemForItem(section->rootItem())), QStringList { "Sort Options..." });

    // A single click starts a quick open; choosing Open then leaves one document whose quickOpen
    // is false.
    controller.listAction(&list, row("s1"));
    EXPECT_TRUE(section->isQuickOpenInProgress());
    trigger(section->menuItemForItem(row("s1")), "Open");
    EXPECT_FALSE(section->isQuickOpenInProgress());
    ASSERT_EQ(notes.documents.size(), 1u);
    EXPECT_EQ(notes.documents[0]->quickOpen, false);

    trigger(section->menuItemForItem(row("s2")), "Add to Favorites");
    EXPECT_EQ(favorites.paths, QStringList { "pwscratch://s2?title=Two" });

    list.collapseItem(section->rootItem());
    // "S2" still finds s2; revealing expands the collapsed root and selects the row.
    EXPECT_EQ(section->selectItemWithPath("pwscratch://S2?title=Two"), row("s2"));
    EXPECT_TRUE(list.isItemExpanded(section->rootItem()));
    EXPECT_EQ(list.itemAtRow(list.selectedRow()), row("s2"));
}

TEST_F(ScratchSection, TheSortDialogIsScratchNotesWithoutType)
{
    make();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SidebarSortingOptionsWindowController*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Sort Options for Scratch Notes");
        // Sort-by button 3 is disabled for scratch notes, and Cancel leaves no sort key stored.
        EXPECT_FALSE(dialog->sortByGroup()->button(3)->isEnabled());
        dialog->cancelButton()->click();
    });
    section->showSortOptions();
    EXPECT_FALSE(platform::UserDefaults::standard().hasValue(Prefs::SORTING_SCRATCH_BY));
}

} // namespace

// Another program deletes a note with plain SQL, counting no change: each notes section drops its
// row unaided, and keeps the others.
TEST_F(NotesFixture, ANoteDeletedByAnotherProgramsPlainSqlLeavesItsSectionUnaided)
{
    // Runs on NotesFixture itself with both sections on the stack, so the controller.close() at
    // the end comes before the sections are destroyed.
    store(QList<ScratchDocument> { scratch("s-gone", "Shopping", 1), scratch("s-kept", "Kept", 2) });
    store(QList<ShadowDocument> { shadow("h-gone", "Letter", "org.example.editor", "Editor", 1),
        shadow("h-kept", "Report", "org.example.editor", "Editor", 2) });
    ScratchDocumentsNavigator scratches(&list, &favorites);
    ShadowDocumentsNavigator shadows(&list, &favorites);
    controller.addOutlineItem(&scratches);
    controller.addOutlineItem(&shadows);
    // The ids of a section's notes, found at any depth below its root.
    const auto ids = [](const TreeListItemPtr& root) {
        QStringList out;
        // Only rows without children are collected, so shadow groups are skipped while their notes
        // count, at any depth.
        std::function<void(const TreeListItemPtr&)> walk = [&](const TreeListItemPtr& item) {
            for (const auto& child : item->children()) {
                if (child->children().empty())
                    out << child->identifier();
                walk(child);
            }
        };
        walk(root);
        out.sort();
        return out;
    };
    ASSERT_EQ(ids(scratches.rootItem()), (QStringList { "s-gone", "s-kept" }));
    ASSERT_EQ(ids(shadows.rootItem()), (QStringList { "h-gone", "h-kept" }));
    // Each case names a helper command that deletes one note with plain SQL, the section that held
    // it, and the ids that should remain.
    const struct {
        const char* command;
        const char* id;
        SidebarNavigator* section;
        QStringList left;
    } cases[] = {
        { "delete-scratch-plainly", "s-gone", &scratches, { "s-kept" } },
        { "delete-shadow-plainly", "h-gone", &shadows, { "h-kept" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(runHelper({ c.command, folder, c.id }), 0);
        // Waits up to 60 seconds for the section to drop the row unaided; on failure the message
        // lists what it still holds.
        EXPECT_TRUE(waitUntil([&] { return ids(c.section->rootItem()) == c.left; }, 60000))
            << ids(c.section->rootItem()).join(' ').toStdString();
        // Maps the deleted id back to its title to check that no row with it is on screen.
        EXPECT_FALSE(visibleTitles().contains(c.id == QLatin1String("s-gone") ? "Shopping" : "Letter"));
    }
    controller.close();
}
