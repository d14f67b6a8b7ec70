// The start of Penwick in a home whose notes database exists and whose last session had note
// tabs: the window's thread asks nothing of the database's files (no open, write, sync or
// mapping: each one can take seconds on a slow disk) before the window shows or after, and the
// note tabs show their stored text once the database is open. While another program holds the
// file, the tabs are there with their titles and take no keys; nothing is written over the notes,
// and the tab of a note deleted meanwhile goes once the database tells.
#include "../../core/database/DatabaseHelperProcess.h"
#include "RecordingDialogs.h"
#include "WindowThreadFileWork.h"
#include "XvfbServer.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "platform/UserDefaults.h"
#include "platform/text/TextView.h"
#include "common/Prefs.h"
#include "shell/EditorViewControllerInterface.h"
#include "shell/MainWindowLayout.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "sidebar/FavoriteDBItem.h"
#include "sidebar/NoteSections.h"
#include "sidebar/SidebarManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace penwick;

namespace {

QDateTime storedDate()
{
    return QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
}

class StartWithNotes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TVXTextEditorViewController::installAsEditorFactory(); }

    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        test::WindowThreadFileWork::install();
    }
    // The database as an earlier run left it (Penwick's own record class, two notes), and a
    // session with a tab for each note.
    void prepareHome()
    {
        test::WindowThreadFileWork::reset();
        FavoriteDBItem::registerSchema();
        RealmSetup::setup(RealmSetup::Opening::Here);
        ASSERT_TRUE(RealmSetup::isAvailable());
        folder = QFileInfo(RealmSetup::databaseConfiguration()->filePath).path();
        scratch.setId(QStringLiteral("a1b2c3"));
        scratch.setTitle(QStringLiteral("Groceries"));
        scratch.setContent(QStringLiteral("# Groceries\nmilk, bread\n"));
        scratch.setCreatedDate(storedDate());
        scratch.setUpdatedDate(storedDate());
        shadow.setId(QStringLiteral("d4e5f6"));
        shadow.setTitle(QStringLiteral("Plans"));
        shadow.setContent(QStringLiteral("Plans for the week\n"));
        shadow.setSourceIdentifier(QStringLiteral("org.example.Writer"));
        shadow.setSourceName(QStringLiteral("Writer"));
        shadow.setCreatedDate(storedDate());
        shadow.setUpdatedDate(storedDate());
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) {
            tx.add(scratch);
            tx.add(shadow);
        }));
        RealmSetup::close();
        // The shim sees the work done here, on the window's thread.
        EXPECT_GT(test::WindowThreadFileWork::counted().total(), 0);
        // The last tab's note was deleted since (by the companion, say).
        platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS,
            QVariantList { scratch.makePathURLAndTitle().first->toString(QUrl::FullyEncoded),
                shadow.makePathURLAndTitle().first->toString(QUrl::FullyEncoded),
                QStringLiteral("pwscratch://0d0d0d?title=Deleted") });
    }
    void TearDown() override
    {
        delegate.reset();
        documents.reset();
        RealmSetup::close();
        platform::UserDefaults::standard().removeObject(Prefs::SESSION_RESTORE_DOCS);
    }

    // As the program starts: the launch callbacks, then the first window with its document.
    void launch()
    {
        documents = std::make_unique<TVXDocumentController>();
        delegate = std::make_unique<TVXAppDelegate>(documents.get());
        delegate->setWindowFactory([this] { return MainWindowLayout::makeDocumentWindow(delegate.get()); });
        delegate->awakeFromNib();
        delegate->applicationWillFinishLaunching({ QStringLiteral("Penwick") });
        documents->openUntitledDocumentAndDisplay(true);
    }
    TVXDocumentWindowController* window() const
    {
        return delegate->windowControllers().isEmpty() ? nullptr : delegate->windowControllers().first();
    }
    SidebarManager* sidebar() const { return window()->findChild<MainWindowLayout*>()->sidebarManager(); }
    QList<TVXDocument*> tabs() const { return window() ? window()->documentsInTabOrder() : QList<TVXDocument*>(); }
    QStringList tabNames() const
    {
        QStringList names;
        for (TVXDocument* document : tabs())
            names << document->displayName();
        return names;
    }
    static platform::TextView* viewOf(TVXDocument* document)
    {
        EditorViewControllerInterface* editor = document->editorViewController();
        return editor ? editor->getEditorTextView() : nullptr;
    }
    static QString textOf(TVXDocument* document)
    {
        platform::TextView* view = viewOf(document);
        return view ? view->string() : QStringLiteral("(no editor)");
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        for (TVXDocument* document : tabs())
            texts << textOf(document);
        return texts;
    }

    QString folder;
    ScratchDocument scratch;
    ShadowDocument shadow;
    test::RecordingDialogs dialogs;
    std::unique_ptr<TVXDocumentController> documents;
    std::unique_ptr<TVXAppDelegate> delegate;
};

} // namespace

TEST_F(StartWithNotes, TheWindowsThreadTouchesNoDatabaseFileAndTheNoteTabsShowTheirStoredText)
{
    const struct {
        const char* name;
        bool heldByAnotherProgram; // until the window has shown, with the restored tabs
    } cases[] = { { "free file", false }, { "file held by another program", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepareHome();
        std::unique_ptr<test::DatabaseLockHolder> holder;
        if (c.heldByAnotherProgram) {
            holder = std::make_unique<test::DatabaseLockHolder>(folder, true);
            ASSERT_TRUE(holder->isLocked());
        }
        test::WindowThreadFileWork::reset();

        launch();
        ASSERT_TRUE(window());
        window()->showWindow();
        ASSERT_TRUE(window()->window()->isVisible());
        ASSERT_TRUE(test::waitUntil([&] { return delegate->documentsRestoredForThisSession(); }));
        const test::FileWork beforeTheWindow = test::WindowThreadFileWork::counted();
        const QStringList titles { QStringLiteral("Groceries"), QStringLiteral("Plans") };
        if (holder)
            EXPECT_EQ(tabNames(), titles + QStringList { QStringLiteral("Deleted") }) << "the session's note tabs come back at once, in order";

        if (holder) {
            // No text yet, and none can be typed: it would be lost under the note's, or save an
            // empty text over it.
            for (TVXDocument* tab : tabs()) {
                SCOPED_TRACE(tab->displayName().toStdString());
                EXPECT_TRUE(tab->isAwaitingNote());
                EXPECT_TRUE(tab->saveProblem().contains(tab->displayName())) << "the tab says why it is empty";
                window()->switchToDocument(tab);
                QTest::keyClicks(viewOf(tab), QStringLiteral("typed early"));
                EXPECT_EQ(textOf(tab), QString());
                EXPECT_FALSE(tab->isDocumentEdited());
                EXPECT_TRUE(tab->saveMiniDocument());
                // Saved as a file, it would write nothing and then delete the note.
                platform::UserDefaults::standard().setValue(Prefs::DOCS_RETAIN_DOC_AFTER_SAVE, true);
                const QString file = test::temporaryFolder() + QStringLiteral("/note.md");
                platform::Document::MaybeError error;
                EXPECT_FALSE(tab->saveToURL(QUrl::fromLocalFile(file), QStringLiteral("text/markdown"), platform::SaveOperation::SaveAs, &error));
                EXPECT_TRUE(error && error->localizedDescription().contains(tab->displayName()));
                EXPECT_FALSE(QFileInfo::exists(file));
                platform::UserDefaults::standard().removeObject(Prefs::DOCS_RETAIN_DOC_AFTER_SAVE);
                EXPECT_TRUE(tab->isAwaitingNote());
            }
            // The person is in another program as the database opens: the sidebar does not
            // listen meanwhile, and reads what it missed when they come back.
            sidebar()->turnOffNavigatorReload();
            holder->release();
        }

        const QStringList stored { scratch.content(), shadow.content() };
        EXPECT_TRUE(test::waitUntil([&] { return tabTexts() == stored; })) << tabTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(tabNames(), titles) << "the deleted note's tab, which never had a text, goes";
        if (holder)
            sidebar()->turnOnNavigatorReload();
        EXPECT_TRUE(test::waitUntil([&] {
            return sidebar()->scratchDocumentsNavigator()->rootItem()->children().size() == 1
                && sidebar()->shadowDocumentsNavigator()->rootItem()->children().size() == 1;
        })) << "the sidebar lists the notes";
        const test::FileWork wholeStart = test::WindowThreadFileWork::counted();
        EXPECT_EQ(beforeTheWindow.total(), 0) << "before the window: " << beforeTheWindow.describe().toStdString();
        EXPECT_EQ(wholeStart.total(), 0) << "the whole start: " << wholeStart.describe().toStdString();

        // The tabs take keys now, and the notes are as they were stored.
        for (TVXDocument* tab : tabs()) {
            EXPECT_FALSE(tab->isAwaitingNote());
            EXPECT_EQ(tab->saveProblem(), QString());
            EXPECT_FALSE(viewOf(tab)->isReadOnly());
        }
        EXPECT_EQ(Realm::objectForPrimaryKey<ScratchDocument>(scratch.id())->content(), scratch.content());
        EXPECT_EQ(Realm::objectForPrimaryKey<ShadowDocument>(shadow.id())->content(), shadow.content());
        TVXDocument* first = tabs().value(0);
        ASSERT_TRUE(first);
        window()->switchToDocument(first);
        viewOf(first)->setSelectedRange({ viewOf(first)->string().size(), 0 });
        QTest::keyClicks(viewOf(first), QStringLiteral("eggs"));
        EXPECT_EQ(textOf(first), scratch.content() + QStringLiteral("eggs"));
        TearDown();
    }
}
