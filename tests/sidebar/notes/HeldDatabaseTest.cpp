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

    std::unique_ptr<FavoritesNavigator> favourites;
    std::unique_ptr<ScratchDocumentsNavigator> scratches;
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

} // namespace
