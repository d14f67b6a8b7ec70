// Another program holds the database's write lock: the person adds favourites, deletes a note
// and saves a snippet all the same. The window's thread never waits for the file, and every change
// is in the file, in order, once the other program lets go.
#include "../../core/database/DatabaseHelperProcess.h"
#include "NotesFixture.h"

#include "Models/Snippet.h"
#include "platform/store/Database.h"
#include "tools/SnippetsWindowController.h"
#include "TextEditor/TextEditorView.h"

#include <QLineEdit>
#include <QPushButton>

using namespace penwick;
using namespace penwick::test;

namespace {

class HeldDatabase : public NotesFixture {
protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        // As the program sets it up for its window.
        ASSERT_TRUE(RealmSetup::setupInFolder(folder, RealmSetup::Opening::HereWithoutWaiting));
    }
    void TearDown() override
    {
        shadows.reset();
        scratches.reset();
        favourites.reset();
        NotesFixture::TearDown();
    }

    // What the file holds, read by a connection of its own.
    template <class Record>
    QStringList stored(const QString& property) const
    {
        platform::store::StoreError error;
        auto db = platform::store::Database::open(RealmSetup::configuration(QDir(folder).filePath("penwick.db")), &error);
        EXPECT_TRUE(db) << error.message.toStdString();
        QStringList out;
        if (db)
            for (const auto& values : db->allObjects(Record::className()))
                out << values.value(property).toString();
        return out;
    }

    // The list's rows in alphabetical order (the sections' own order is theirs).
    QStringList shownRows() const
    {
        QStringList rows = visibleTitles();
        rows.sort();
        return rows;
    }

    static TreeListItemPtr child(const SidebarNavigator& section, const QString& title)
    {
        for (const auto& row : section.rootItem()->children())
            if (row->title() == title)
                return row;
        return nullptr;
    }

    std::unique_ptr<FavoritesNavigator> favourites;
    std::unique_ptr<ScratchDocumentsNavigator> scratches;
    std::unique_ptr<ShadowDocumentsNavigator> shadows;
};

TEST_F(HeldDatabase, FavouritesANoteDeleteAndASnippetWaitBesideTheWindowAndLandInOrder)
{
    store<ScratchDocument>({ scratch("s1", "Delete me", 1), scratch("s2", "Keep me", 2) });
    favourites = std::make_unique<FavoritesNavigator>(&list, nullptr);
    scratches = std::make_unique<ScratchDocumentsNavigator>(&list, &favorites);
    controller.addOutlineItem(favourites.get());
    controller.addOutlineItem(scratches.get());
    TreeListItemPtr doomed;
    for (const auto& child : scratches->rootItem()->children())
        if (child->identifier() == "s1")
            doomed = child;
    ASSERT_TRUE(doomed);
    SnippetsWindowController snippetWindow;
    snippetWindow.show();
    QTest::keyClicks(snippetWindow.shortcutField(), "sig");
    snippetWindow.snippetTextView()->insertText("Kind regards");
    ASSERT_TRUE(snippetWindow.saveBtn()->isEnabled());

    DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    AlertAnswerer alerts;
    alerts.expect("Yes");
    const quint64 waitsBefore = platform::store::Database::mainThreadLockWaits();

    favourites->addPathToFavorites("/work/one.md");
    scratches->deleteItem(doomed);
    favourites->addPathToFavorites("/work/two.md");
    snippetWindow.saveBtn()->click();

    // Nothing on this thread waited for the file; the window took what was typed and shows it.
    EXPECT_EQ(platform::store::Database::mainThreadLockWaits(), waitsBefore);
    EXPECT_EQ(alerts.shown, QStringList { "Delete 'Delete me'?|You cannot undo this action|Yes,Cancel" });
    EXPECT_FALSE(snippetWindow.isVisible());
    EXPECT_EQ(shownRows(), (QStringList { "FAVORITES", "Keep me", "SCRATCH NOTES", "one", "two" }));
    const auto expansion = Snippet::findByShortcut(QStringLiteral("sig"));
    ASSERT_TRUE(expansion && expansion->snippet);
    EXPECT_EQ(expansion->snippet->content(), "Kind regards");
    EXPECT_EQ(stored<FavoriteDBItem>("path"), QStringList {});

    other.release();
    ASSERT_TRUE(waitUntil([&] { return stored<FavoriteDBItem>("path").size() == 2 && stored<Snippet>("shortcut").size() == 1
                                    && stored<ScratchDocument>("id").size() == 1; }));
    EXPECT_EQ(stored<FavoriteDBItem>("path"), (QStringList { "/work/one.md", "/work/two.md" }));
    EXPECT_EQ(stored<ScratchDocument>("id"), QStringList { "s2" });
    EXPECT_EQ(stored<Snippet>("content"), QStringList { "Kind regards" });
    // Nothing refused, nothing asked but the deletion.
    EXPECT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(platform::store::Database::mainThreadLockWaits(), waitsBefore);
    EXPECT_EQ(shownRows(), (QStringList { "FAVORITES", "Keep me", "SCRATCH NOTES", "one", "two" }));
}

// The other program holds the file so that not even a read gets through: the sections
// keep what they last read (with the change made meanwhile), and a note's favourite is not
// taken for a note that is gone.
TEST_F(HeldDatabase, WhileNothingCanBeReadTheSectionsKeepTheirRowsAndANoteFavouriteIsNotGone)
{
    store<ScratchDocument>({ scratch("s1", "Plans", 1), scratch("s2", "Old draft", 2) });
    store<ShadowDocument>({ shadow("h1", "Reply", "org.mail", "Mail", 1) });
    store<FavoriteDBItem>({ favourite("pwscratch://s1?title=Plans", 1), favourite("pwshadow://h1?title=Reply", 2),
        favourite("/work/one.md", 3) });
    favourites = std::make_unique<FavoritesNavigator>(&list, nullptr);
    scratches = std::make_unique<ScratchDocumentsNavigator>(&list, &favorites);
    shadows = std::make_unique<ShadowDocumentsNavigator>(&list, &favorites);
    controller.addOutlineItem(favourites.get());
    controller.addOutlineItem(scratches.get());
    controller.addOutlineItem(shadows.get());
    const QStringList all { "FAVORITES", "Mail", "Old draft", "Plans", "Plans", "Reply", "SCRATCH NOTES", "SHADOW NOTES", "one" };
    ASSERT_EQ(shownRows().join(',').toStdString(), all.join(',').toStdString());
    const TreeListItemPtr doomed = child(*scratches, "Old draft");
    ASSERT_TRUE(doomed);

    // The file stays open here: the other program keeps every reader out while it recovers
    // the journal.
    DatabaseLockHolder other(folder, "hold-recovery");
    ASSERT_TRUE(other.isLocked());
    StoreError readError;
    EXPECT_TRUE(ScratchDocument::fetchAllItems(&readError).isEmpty());
    ASSERT_EQ(readError.code, StoreErrorCode::Busy) << readError.message.toStdString();
    AlertAnswerer alerts;
    alerts.expect("Yes");
    const quint64 waitsBefore = platform::store::Database::mainThreadLockWaits();

    // The deletion is queued and every section reads again, in vain.
    scratches->deleteItem(doomed);
    QStringList kept = all;
    kept.removeOne("Old draft");
    EXPECT_EQ(shownRows().join(',').toStdString(), kept.join(',').toStdString());
    // A favourite already there is not added twice for want of reading.
    favourites->addPathToFavorites("/work/one.md");
    EXPECT_EQ(shownRows().join(',').toStdString(), kept.join(',').toStdString());
    // The note of a favourite cannot be read: the person is told to wait, not asked to remove it.
    for (const QString& title : { "Plans", "Reply" }) {
        const TreeListItemPtr row = child(*favourites, title);
        ASSERT_TRUE(row);
        favourites->handleSelection(row);
        EXPECT_FALSE(favourites->isQuickOpenInProgress());
    }
    EXPECT_EQ(alerts.shown.join('\n').toStdString(),
        (QStringList { "Delete 'Old draft'?|You cannot undo this action|Yes,Cancel",
            "'Plans' cannot be opened yet: another program holds the notes database.|Wait until it lets go of the notes "
            "database, then open the note again.|OK",
            "'Reply' cannot be opened yet: another program holds the notes database.|Wait until it lets go of the notes "
            "database, then open the note again.|OK" }).join('\n').toStdString());
    EXPECT_TRUE(notes.became.isEmpty());
    EXPECT_EQ(platform::store::Database::mainThreadLockWaits(), waitsBefore);

    other.release();
    ASSERT_TRUE(waitUntil([&] { return stored<ScratchDocument>("id") == QStringList { "s1" }; }));
    EXPECT_EQ(stored<FavoriteDBItem>("path").size(), 3);
    ASSERT_TRUE(waitUntil([&] { return shownRows() == kept; }));
    favourites->handleSelection(child(*favourites, "Plans"));
    EXPECT_EQ(notes.became, QStringList { "scratch|s1|Plans" });
    EXPECT_EQ(alerts.shown.size(), 3);
}

} // namespace
