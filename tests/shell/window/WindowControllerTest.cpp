/*
 * Tests of the tab window controller on its own, with fakes in place of the preview and the
 * sidebar that record what the window asks of them. The fixture's open builds a document under
 * /tmp with generated text, can mark it quick-open for the duration of addDocument, and keeps
 * ownership so documents outlive the controller. Each test then drives tabs, menus, tab switching,
 * closing or moving a tab. It checks the controller's tab order, its menus' enabled states and the
 * fakes' records.
 */
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "platform/NotificationCenter.h"
#include "common/Notifications.h"
#include "shell/PreviewControllerInterface.h"
#include "shell/SidebarManagerInterface.h"
#include "shell/TVXDocumentWindowController.h"
#include "TestSupport.h"
#include "tools/TVXQuickOpenTableCellView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>

#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include <gtest/gtest.h>

#include <memory>

using namespace penwick;
using platform::TabViewItem;

namespace {

// Stand-ins for the window's preview and sidebar: they record what the window asks.
struct FakePreview : PreviewControllerInterface {
    // cleans counts calls to forceClean.
    void forceClean() override { ++cleans; }
    void renderUsingTextView(platform::TextView* view, const QUrl&, const QUrl& documentURL) override
    {
        // Each render is recorded with its text view and document URL, so a test can check which
        // document the preview shows.
        rendered.append(view);
        renderedURLs.append(documentURL);
    }
    void setOverriddenStylePath(const std::optional<QString>& path) override { style = path; }
    // Text views the window asked the preview to drop, in order.
    void closeTextView(platform::TextView* view) override { closed.append(view); }
    int cleans = 0;
    QList<platform::TextView*> rendered;
    QList<QUrl> renderedURLs;
    QList<platform::TextView*> closed;
    std::optional<QString> style;
};

// isQuickOpenDocument answers from a flag that open sets only around addDocument. saveSession
// appends the documents it is given, so sessions.size() counts session saves.
struct FakeSidebar : SidebarManagerInterface {
    void addAsARootFolder(const QString& path) override { roots.append(path); }
    bool isQuickOpenDocument(TVXDocument*) override { return quickOpenInProgress; }
    void turnOffNavigatorReload() override { ++reloadOff; }
    void turnOnNavigatorReload() override { ++reloadOn; }
    QStringList rootFolderPaths() const override { return roots; }
    void focusRootFolder(const QString& path) override { focused = path; }
    void saveSession(const QList<TVXDocument*>& documents, const QVariantMap&) override { sessions.append(documents); }
    void revealDocument(TVXDocument*) override {}
    void addDocumentToFavorites(TVXDocument* document) override { favorites.append(document); }
    QStringList roots;
    bool quickOpenInProgress = false;
    // reloadOff and reloadOn count calls to turn navigator reload off and on.
    int reloadOff = 0, reloadOn = 0;
    QString focused;
    QList<QList<TVXDocument*>> sessions;
    QList<TVXDocument*> favorites;
};

class Window : public ::testing::Test {
protected:
    Window()
    {
        // Both fakes are wired before any test body runs, so every tab operation reaches them.
        controller.setPreviewController(&preview);
        controller.setSidebarManager(&sidebar);
    }

    TVXDocument* open(const QString& name, bool quickOpen = false)
    {
        // Display names come from the URL's file name, and the text "# name\n" follows it.
        auto* document = new TVXDocument;
        owned.append(document);
        document->setFileURL(QUrl::fromLocalFile(QStringLiteral("/tmp/") + name));
        document->setContents(QStringLiteral("# ") + name + QLatin1Char('\n'));
        // The quick-open flag is on only while this document is added, so documents added later
        // are not taken for quick-open.
        sidebar.quickOpenInProgress = quickOpen;
        controller.addDocument(document);
        sidebar.quickOpenInProgress = false;
        return document;
    }
    QStringList tabNames() const
    {
        QStringList names;
        for (TVXDocument* d : controller.documentsInTabOrder())
            names.append(d->displayName());
        return names;
    }
    // Takes tabs by index in the tab bar.
    TabViewItem* tab(int index) const { return controller.tabBarView()->tabViewItemAtIndex(index); }
    // The static cast relies on the fixture's factory scope, which makes every editor a
    // test::PlainEditorViewController.
    test::PlainEditorViewController* editor(TVXDocument* d) const { return static_cast<test::PlainEditorViewController*>(d->editorViewController()); }

    struct Owned {
        // Documents are deleted here, not by the controller.
        ~Owned() { qDeleteAll(documents); }
        void append(TVXDocument* d) { documents.append(d); }
        QList<TVXDocument*> documents;
    };
    // Documents outlive the window, as they belong to the document controller.
    Owned owned;
    test::PlainEditorFactoryScope factory;
    FakePreview preview;
    FakeSidebar sidebar;
    TVXDocumentWindowController controller;
};

QMap<QString, bool> menuStates(QMenu* menu)
{
    QMap<QString, bool> states;
    // Maps each action's text to whether it is enabled, skipping separators. value() gives false
    // for missing text, so tests use contains where an item's absence is what matters.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            states.insert(action->text(), action->isEnabled());
    }
    return states;
}

} // namespace

TEST_F(Window, ASingleClickReplacesTheQuickOpenTabADoubleClickKeepsBothTypingKeepsIt)
{
    // A second quick-open tab replaces the first, so only two.md remains.
    open(QStringLiteral("one.md"), true);
    TVXDocument* two = open(QStringLiteral("two.md"), true);
    EXPECT_EQ(tabNames(), QStringList { "two.md" });
    EXPECT_TRUE(two->isQuickOpen());
    open(QStringLiteral("three.md"), false); // double click: a normal tab
    EXPECT_EQ(tabNames(), (QStringList { "two.md", "three.md" }));
    controller.switchToDocument(two);
    // Typing into two.md makes it an ordinary tab, so the quick-open four.md is added beside it
    // rather than taking its place.
    editor(two)->type(QStringLiteral("typed "));
    EXPECT_FALSE(two->isQuickOpen());
    open(QStringLiteral("four.md"), true);
    EXPECT_EQ(tabNames(), (QStringList { "two.md", "three.md", "four.md" }));
    // Each change of tabs saves the session; four or more saves are expected here.
    EXPECT_TRUE(sidebar.sessions.size() >= 4);
}

TEST_F(Window, AFolderBecomesASidebarRootWithoutATabOrASessionSave)
{
    auto* folder = new TVXDocument;
    owned.append(folder);
    folder->setFileURL(QUrl::fromLocalFile(QStringLiteral("/tmp/project")));
    // A directory document becomes a sidebar root with no tab, and no session save is made for it.
    folder->setIsDirectory(true);
    controller.addDocument(folder);
    EXPECT_EQ(sidebar.roots, QStringList { "/tmp/project" });
    EXPECT_EQ(controller.tabItemsCount(), 0);
    EXPECT_TRUE(sidebar.sessions.isEmpty());
    EXPECT_TRUE(controller.containsDocument(folder));
    EXPECT_TRUE(controller.isBlank());
    // Switching to the folder focuses its root in the sidebar.
    controller.switchToDocument(folder);
    EXPECT_EQ(sidebar.focused, QStringLiteral("/tmp/project"));
}

// A note's tab has its note commands whatever the note's title: every new scratch note's has spaces.
TEST_F(Window, TheTabMenuOfANoteHasItsCommandsWhateverItsTitle)
{
    for (const bool shadow : { false, true }) {
        for (const char* noteTitle : { "Untitled - 12/12/26 13:02", "b.md", "50% #1 [draft]?" }) {
            SCOPED_TRACE(noteTitle);
            TVXDocument* note = open(QStringLiteral("note.md"));
            // The file URL is cleared, so the pseudo URL set below is all that identifies the
            // note.
            note->setFileURL(QUrl());
            std::optional<QUrl> url;
            if (shadow) {
                ShadowDocument record;
                record.setId(QStringLiteral("0f3c"));
                record.setTitle(QString::fromUtf8(noteTitle));
                record.setPath(QStringLiteral("/documents/") + record.title());
                url = record.makePathURLAndTitle().first;
            } else {
                ScratchDocument record;
                record.setId(QStringLiteral("0f3c"));
                record.setTitle(QString::fromUtf8(noteTitle));
                url = record.makePathURLAndTitle().first;
            }
            ASSERT_TRUE(url);
            note->setPseudoURL(*url);
            // Tabs pile up across iterations, so the last one is the note just made.
            std::unique_ptr<QMenu> menu(controller.menuForTabViewItem(tab(controller.tabItemsCount() - 1)));
            const auto states = menuStates(menu.get());
            EXPECT_TRUE(states.value(shadow ? "Save Shadow" : "Save Scratch"));
            EXPECT_TRUE(states.value("Reveal in Sidebar"));
            EXPECT_TRUE(states.value("Add to Favorites"));
        }
    }
}

// A tab behind another that takes a new name (renamed in the sidebar, shown as another note, its
// draft restored) shows it on its tab; the window keeps the front tab's title.
TEST_F(Window, ANewNameOfATabBehindAnotherLeavesTheWindowsTitleAlone)
{
    // Each case gives a tab behind the front tab a new name in a different way; the window title
    // must not change until that tab comes to the front.
    const QString draftFolder = test::temporaryFolder();
    const struct {
        const char* how;
        std::function<void(TVXDocument*)> rename;
    } renames[] = {
        { "renamed", [](TVXDocument* note) {
             platform::NotificationCenter::defaultCenter().post(Notifications::MINI_NOTE_TITLE_EDITED, nullptr,
                 { { Notifications::MINI_NOTE_EDITED_TITLE_PAYLOAD, QStringLiteral("New") },
                     { Notifications::MINI_NOTE_EDITED_OLDURL_PAYLOAD, note->pseudoURL() },
                     { Notifications::MINI_NOTE_EDITED_NEWURL_PAYLOAD, QUrl(QStringLiteral("pwscratch://0f3c?title=New")) } });
         } },
        { "another note", [](TVXDocument* note) {
             ScratchDocument record;
             record.setId(QStringLiteral("0f3d"));
             note->setAsScratchDocument(record, QUrl(QStringLiteral("pwscratch://0f3d?title=New")), QStringLiteral("New"));
         } },
        { "draft restored", [&](TVXDocument* note) {
             note->setPseudoURL(QUrl());
             note->postAutoSaveRestore(draftFolder + QStringLiteral("/0A1B_New.pwtemp"));
         } },
    };
    for (const auto& r : renames) {
        SCOPED_TRACE(r.how);
        TVXDocument* note = open(QStringLiteral("Old"));
        note->setFileURL(QUrl());
        note->setDisplayName(QStringLiteral("Old"));
        // Every iteration opens two new tabs, and front is opened last, so front is the selected
        // document.
        note->setPseudoURL(QUrl(QStringLiteral("pwscratch://0f3c?title=Old")));
        TVXDocument* front = open(QStringLiteral("front.md"));
        ASSERT_EQ(controller.document(), front);
        const QString title = controller.window()->windowTitle();
        // The title is captured while front is in front; it only needs to start with the name, as
        // the window adds a mark after it.
        ASSERT_TRUE(title.startsWith(QStringLiteral("front.md")));

        r.rename(note);
        EXPECT_EQ(controller.findTabItemForDocument(note)->label(), QStringLiteral("New"));
        EXPECT_EQ(controller.window()->windowTitle(), title);

        // In front, it is the window's title.
        controller.switchToDocument(note);
        EXPECT_TRUE(controller.window()->windowTitle().startsWith(QStringLiteral("New")));
    }
}

// A note's title may hold control characters (written by another program): the tab, its tool
// tip, the window's title and the tab switcher show them, each on one line.
TEST_F(Window, ANotesControlCharactersShowInItsTabAndWindowTitle)
{
    // The stored title holds a newline, a tab, U+0001 and U+007F.
    const QString title = QStringLiteral("one\ntwo\tthree") + QChar(1) + QStringLiteral("end") + QChar(0x7F);
    // The expected display shows each of those as an escape sequence on one line.
    const QString shown = QStringLiteral(R"(one\ntwo\tthree\u0001end\u007F)");
    TVXDocument* note = open(QStringLiteral("note.md"));
    note->setFileURL(QUrl());
    ScratchDocument record;
    record.setId(QStringLiteral("0f3e"));
    record.setTitle(title);
    note->setAsScratchDocument(record, *record.makePathURLAndTitle().first, title);
    controller.switchToDocument(note);
    EXPECT_EQ(note->displayName(), title) << "the name itself stays as stored";
    const int index = controller.tabBarView()->indexOfTabViewItem(controller.findTabItemForDocument(note));
    ASSERT_GE(index, 0);
    EXPECT_EQ(controller.tabBarView()->tabBar()->tabText(index), shown);
    EXPECT_EQ(controller.tabBarView()->tabBar()->tabToolTip(index), shown);
    // "[*]" is Qt's window-title placeholder for the modified mark.
    EXPECT_EQ(controller.window()->windowTitle(), shown + QStringLiteral("[*]"));
}

TEST_F(Window, TheTabMenuEnablesItsItemsByPosition)
{
    open(QStringLiteral("only.md"));
    // With a single tab, only Close Tab and Close All Tabs are enabled among the close items.
    std::unique_ptr<QMenu> single(controller.menuForTabViewItem(tab(0)));
    const auto one = menuStates(single.get());
    EXPECT_TRUE(one.value("Close Tab"));
    EXPECT_FALSE(one.value("Close Other Tabs"));
    EXPECT_FALSE(one.value("Close Tabs to The Left"));
    EXPECT_FALSE(one.value("Close Tabs to The Right"));
    EXPECT_TRUE(one.value("Close All Tabs"));
    EXPECT_TRUE(one.value("Add to Favorites"));
    EXPECT_TRUE(one.contains("Show in File Manager"));
    // A file on disk can be shown in the file manager but not revealed in the sidebar.
    EXPECT_FALSE(one.contains("Reveal in Sidebar"));
    for (QAction* action : single->actions()) {
        if (action->text() == QStringLiteral("Close Tab")) {
            EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
        }
    }

    open(QStringLiteral("middle.md"));
    open(QStringLiteral("last.md"));
    struct Row {
        int index;
        bool left, right;
    };
    // Each row gives a tab position and which side has tabs to close: the first tab has none on
    // its left, the last none on its right.
    for (const Row row : { Row { 0, false, true }, Row { 1, true, true }, Row { 2, true, false } }) {
        std::unique_ptr<QMenu> menu(controller.menuForTabViewItem(tab(row.index)));
        const auto states = menuStates(menu.get());
        EXPECT_TRUE(states.value("Close Tab")) << row.index;
        EXPECT_TRUE(states.value("Close Other Tabs")) << row.index;
        EXPECT_EQ(states.value("Close Tabs to The Left"), row.left) << row.index;
        EXPECT_EQ(states.value("Close Tabs to The Right"), row.right) << row.index;
        EXPECT_TRUE(states.value("Close All Tabs")) << row.index;
    }
    // An untitled document cannot be a favourite or shown in the file manager.
    auto* untitled = new TVXDocument;
    owned.append(untitled);
    // Added with no URL, so it is the fourth tab, at index 3.
    controller.addDocument(untitled);
    std::unique_ptr<QMenu> menu(controller.menuForTabViewItem(tab(3)));
    const auto states = menuStates(menu.get());
    EXPECT_FALSE(states.value("Add to Favorites"));
    EXPECT_FALSE(states.contains("Show in File Manager"));
}

TEST_F(Window, NextAndPreviousWrapAround)
{
    open(QStringLiteral("a.md"));
    open(QStringLiteral("b.md"));
    open(QStringLiteral("c.md"));
    EXPECT_EQ(controller.document()->displayName(), QStringLiteral("c.md"));
    // c.md is last, so Next wraps to a.md and Previous wraps back to c.md.
    controller.gotoNextDoc();
    EXPECT_EQ(controller.document()->displayName(), QStringLiteral("a.md"));
    controller.gotoPrevDoc();
    EXPECT_EQ(controller.document()->displayName(), QStringLiteral("c.md"));
}

TEST_F(Window, TwoTabsToggleWithoutTheSwitcherAndTwelveListTheTenMostRecent)
{
    open(QStringLiteral("a.md"));
    open(QStringLiteral("b.md"));
    // With two tabs, stepping through the stack toggles between them without showing the switcher.
    controller.gotoNextDocInStack();
    EXPECT_EQ(controller.document()->displayName(), QStringLiteral("a.md"));
    EXPECT_EQ(controller.switchTabsController(), nullptr);
    controller.gotoNextDocInStack();
    EXPECT_EQ(controller.document()->displayName(), QStringLiteral("b.md"));

    for (int i = 0; i < 10; ++i)
        open(QStringLiteral("more-%1.md").arg(i));
    // With twelve tabs the switcher appears and lists the ten most recent: row 0 is the current
    // more-9.md, and row 1, the one before it, is selected.
    controller.gotoNextDocInStack();
    TVXSwitchTabsWindowController* switcher = controller.switchTabsController();
    ASSERT_TRUE(switcher);
    EXPECT_EQ(switcher->numberOfRows(), 10);
    EXPECT_EQ(switcher->selectedRow(), 1);
    EXPECT_EQ(switcher->cellAtRow(0)->textField()->text(), QStringLiteral("more-9.md"));
    EXPECT_EQ(switcher->cellAtRow(1)->textField()->text(), QStringLiteral("more-8.md"));
    // A further step while the switcher is shown keeps the same switcher.
    controller.gotoNextDocInStack(); // visible: nothing happens
    EXPECT_EQ(controller.switchTabsController(), switcher);
    // Closing the switcher selects the highlighted row, more-8.md, which then heads the
    // most-recently-used list.
    switcher->notifyAndClose();
    EXPECT_EQ(controller.document()->displayName(), QStringLiteral("more-8.md"));
    EXPECT_EQ(controller.mruItems().first(), controller.tabBarView()->selectedTabViewItem());
}

TEST_F(Window, SelectionPostsTheDocumentWithNullsForMissingThemes)
{
    QList<QVariantMap> posted;
    auto observation = platform::NotificationCenter::defaultCenter().observe(Notifications::DOCUMENT_SELECTED, nullptr,
        [&](const platform::Notification& n) { posted.append(n.userInfo); });
    TVXDocument* plain = open(QStringLiteral("plain.md"));
    ASSERT_FALSE(posted.isEmpty());
    const QVariantMap& info = posted.last();
    EXPECT_EQ(info.value("name").toString(), QStringLiteral("plain.md"));
    EXPECT_TRUE(info.contains("editorThemePath"));
    // A document with no theme still posts the key, holding an invalid QVariant.
    EXPECT_FALSE(info.value("editorThemePath").isValid());
    EXPECT_FALSE(info.value("previewStylePath").isValid());
    EXPECT_EQ(info.value("document").value<QObject*>(), plain);

    TVXDocument* themed = open(QStringLiteral("themed.md"));
    editor(themed)->overriddenEditorTheme = QStringLiteral("/themes/dark.txt");
    editor(themed)->overriddenPreviewStyle = QStringLiteral("/styles/github.css");
    // Switching away and back posts again with the overridden paths, and passes the style to the
    // preview.
    controller.switchToDocument(plain);
    controller.switchToDocument(themed);
    EXPECT_EQ(posted.last().value("editorThemePath").toString(), QStringLiteral("/themes/dark.txt"));
    EXPECT_EQ(posted.last().value("previewStylePath").toString(), QStringLiteral("/styles/github.css"));
    EXPECT_EQ(preview.style, QStringLiteral("/styles/github.css"));
    EXPECT_EQ(preview.renderedURLs.last(), themed->canonicalURL());
}

TEST_F(Window, CloseOtherTabsKeepsTheTabWhoseReviewWasCancelled)
{
    test::RecordingDialogs dialogs;
    TVXDocument* a = open(QStringLiteral("a.md"));
    TVXDocument* edited = open(QStringLiteral("edited.md"));
    TVXDocument* c = open(QStringLiteral("c.md"));
    editor(edited)->type(QStringLiteral("unsaved "));
    edited->updateChangeCount(platform::DocumentChange::Done);
    // Answer 1 cancels the prompt for edited.md. Close Other Tabs still closes a.md, keeps
    // edited.md, and leaves c.md, the tab it was called on.
    dialogs.alertAnswers.push_back(1); // Cancel
    controller.closeOtherTabs(controller.findTabItemForDocument(c));
    EXPECT_EQ(tabNames(), (QStringList { "edited.md", "c.md" }));
    EXPECT_EQ(dialogs.alerts.size(), 1);
    EXPECT_TRUE(a->isClosed());
    EXPECT_FALSE(edited->isClosed());
    // After the cancelled prompt, edited.md still cannot close.
    EXPECT_FALSE(edited->canClose());

    // "Don't Save" closes it from the answer, at once and only once.
    dialogs.alertAnswers.push_back(2);
    EXPECT_TRUE(controller.removeTabItem(controller.findTabItemForDocument(edited)));
    EXPECT_EQ(tabNames(), QStringList { "c.md" });
    EXPECT_EQ(dialogs.alerts.size(), 2);
}

TEST_F(Window, ClosingATabDisposesItsDocumentAndEditorOnceAndSavesTheSession)
{
    TVXDocument* a = open(QStringLiteral("a.md"));
    open(QStringLiteral("b.md"));
    int closings = 0, disposals = 0, editorsGone = 0;
    // Counts closings, disposals of a, and destruction of a's editor; each must end at exactly
    // one.
    QObject::connect(a, &platform::Document::documentClosed, [&] { ++closings; });
    QObject::connect(&controller, &TVXDocumentWindowController::documentDisposed, [&](TVXDocument* d) { disposals += d == a; });
    auto* plain = editor(a);
    QObject::connect(plain, &QObject::destroyed, [&] { ++editorsGone; });
    platform::TextView* textView = plain->getEditorTextView();
    const auto sessionsBefore = sidebar.sessions.size();
    // The editor goes away later, so the test waits for it and then drains the events that follow.
    EXPECT_TRUE(controller.removeTabItem(controller.findTabItemForDocument(a)));
    EXPECT_TRUE(test::waitUntil([&] { return editorsGone == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(disposals, 1);
    EXPECT_EQ(editorsGone, 1);
    // The preview is told to drop a's text view, and the close saves the session once.
    EXPECT_EQ(preview.closed, QList<platform::TextView*> { textView });
    EXPECT_EQ(sidebar.sessions.size(), sessionsBefore + 1);
    EXPECT_EQ(tabNames(), QStringList { "b.md" });
    EXPECT_FALSE(controller.documents().contains(a));
    EXPECT_EQ(controller.mruItems().size(), 1);
    EXPECT_EQ(controller.editorViewControllers().size(), 1);

    // After all tabs close, blankOut leaves the window blank with no document.
    controller.closeAllTabs();
    EXPECT_EQ(controller.tabItemsCount(), 0);
    controller.blankOut();
    EXPECT_TRUE(controller.isBlank());
    EXPECT_EQ(controller.document(), nullptr);
}

// At quit the documents close without their window disposing of them, and each frees its
// editor; the window, freed after them, keeps none of the freed editors.
TEST_F(Window, EditorsFreedByTheirDocumentsAtQuitLeaveTheWindow)
{
    TVXDocument* a = open(QStringLiteral("a.md"));
    TVXDocument* b = open(QStringLiteral("b.md"));
    int editorsGone = 0;
    for (TVXDocument* document : { a, b })
        QObject::connect(editor(document), &QObject::destroyed, [&] { ++editorsGone; });
    ASSERT_EQ(controller.editorViewControllers().size(), 2);

    // prepareForTermination comes before the documents close, so the window does not dispose of
    // them.
    controller.prepareForTermination();
    a->close();
    b->close();
    ASSERT_TRUE(test::waitUntil([&] { return editorsGone == 2; }));
    // Each editor, freed by its document, has left the window's list, while both tabs remain.
    EXPECT_TRUE(controller.editorViewControllers().isEmpty());
    // The window still shows both tabs; going with its editors gone touches none of them.
    EXPECT_EQ(controller.tabItemsCount(), 2);
}

TEST_F(Window, AMovedTabKeepsTextSelectionUndoHistoryAndEditedMark)
{
    TVXDocument* moving = open(QStringLiteral("moving.md"));
    open(QStringLiteral("stays.md"));
    controller.switchToDocument(moving);
    auto* plain = editor(moving);
    const QString before = plain->getEditorTextView()->string();
    plain->type(QStringLiteral("new words "));
    QCoreApplication::processEvents();
    platform::TextView* view = plain->getEditorTextView();
    // The typing, a selection of range (2, 3) and the edited mark are set up before the move, to
    // be checked afterwards.
    view->setSelectedRange(platform::TextRange(2, 3));
    ASSERT_TRUE(moving->isDocumentEdited());
    const QString text = view->string();

    TVXDocumentWindowController second;
    // Moving the tab item into the second window's tab bar moves the document and its delegate
    // there, with the same text view.
    ASSERT_TRUE(controller.tabBarView()->moveTabViewItem(controller.findTabItemForDocument(moving), second.tabBarView()));
    EXPECT_EQ(tabNames(), QStringList { "stays.md" });
    EXPECT_EQ(second.documentsInTabOrder(), QList<TVXDocument*> { moving });
    EXPECT_TRUE(second.documents().contains(moving));
    EXPECT_FALSE(controller.documents().contains(moving));
    EXPECT_EQ(moving->delegate(), &second);
    EXPECT_EQ(second.document(), moving);
    EXPECT_EQ(plain->getEditorTextView(), view);
    EXPECT_EQ(view->string(), text);
    EXPECT_EQ(view->selectedRange(), platform::TextRange(2, 3));
    EXPECT_TRUE(moving->isDocumentEdited());
    EXPECT_TRUE(second.tabBarView()->selectedTabViewItem()->isEdited());
    // Undoing the typing restores the text from before it and clears the edited mark, proving the
    // undo history came along.
    view->undo();
    EXPECT_EQ(view->string(), before);
    EXPECT_FALSE(moving->isDocumentEdited());
    // Typing in the moved tab reaches its new window.
    plain->type(QStringLiteral("x"));
    EXPECT_EQ(preview.rendered.isEmpty(), false);
    // The tab is closed inside second before second goes out of scope.
    second.tabBarView()->performCloseTabViewItem(second.tabBarView()->tabViewItemAtIndex(0));
}
