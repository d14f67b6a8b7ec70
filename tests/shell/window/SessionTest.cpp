// The session through the real sidebar and settings: restored once into the first window that
// becomes main, rewritten by tab closes and by the last saving window; notes in tabs written
// on deactivation and when left, and reloaded when another process changes them.
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "platform/FileNames.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/treelist/TreeListView.h"
#include "common/Prefs.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/WindowSidebar.h"
#include "sidebar/NoteSections.h"
#include "sidebar/SidebarManager.h"
#include "NoteWriterSupport.h"
#include "OpenDocument.h"
#include "TestSupport.h"

#include <QDir>
#include <QMainWindow>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace penwick;
using platform::UserDefaults;

namespace {

QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The open's result is not checked: a path that cannot be written shows up only when the test
    // later loads it.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    // Returns the same path it was given, so a caller can create a file and name it in one
    // expression.
    return path;
}

QStringList storedDocuments()
{
    // Reads the list from the standard defaults, the place a later launch reads it from, rather
    // than from any window's state.
    return UserDefaults::standard().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS);
}

QString urlString(const QUrl& url)
{
    // FullyEncoded percent-encodes anything outside ASCII, so stored entries compare byte for
    // byte; the non-UTF-8 name test relies on this when it expects its entry to end in "%E9".
    return url.toString(QUrl::FullyEncoded);
}

// What the application does for a window: routing, the once-per-launch guard.
struct Application : DocumentWindowControllerDelegate {
    // These delegate calls do nothing here, because no test moves, drops or tears off a tab
    // through the application.
    void documentWindowControllerWillClose(TVXDocumentWindowController*) override {}
    void documentDidMoveFrom(TVXDocument*, TVXDocumentWindowController*, TVXDocumentWindowController*) override {}
    void didCloseTabItemForWindowController(TVXDocumentWindowController*) override {}
    void handleDragAndDropPaths(const QStringList&, TVXDocumentWindowController*) override {}
    platform::TabView* handleTabTearOff(platform::TabView*, TVXDocument*, QPoint) override { return nullptr; }
    // This is the once-per-launch guard: a window restores only while restored is false, and
    // didRestoredDocuments sets it. Tests that act out a new launch set restored back to false
    // themselves.
    bool shouldRestoreDocuments() override { return !restored; }
    void didRestoredDocuments() override { restored = true; }
    bool restored = false;
};

// One window with its own sidebar, as the application makes it.
struct Window {
    explicit Window(TVXDocumentController* documents, Application* application)
        : manager(&list, documents)
    {
        // The manager is awakened and wired to the window controller before the delegate is set,
        // so the window already has its sidebar and restore guard when a test first calls
        // windowDidBecomeMain.
        manager.awakeFromNib();
        controller.setSidebarManager(&sidebar);
        controller.setDelegate(application);
    }
    // Members are built in declaration order, so list exists before manager takes its address, and
    // manager exists before sidebar takes its address. Reordering these fields would hand out
    // pointers to members not yet built. The controller, declared last, is destroyed first.
    TreeListView list;
    SidebarManager manager;
    WindowSidebar sidebar { &manager };
    TVXDocumentWindowController controller;
};

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own store in a fresh folder. Clearing both session keys stops an
        // earlier test's list from being restored into this one.
        ASSERT_TRUE(RealmSetup::setupInFolder(databaseFolder));
        UserDefaults::standard().removeObject(Prefs::SESSION_RESTORE_DOCS);
        UserDefaults::standard().removeObject(Prefs::SESSION_RESTORE_FOLDERS);
        // Every document that asks for a window is added to the tabs of the newest Window.
        // Documents opened through the controller, or restored, reach a tab only this way.
        routing = platform::NotificationCenter::defaultCenter().observe(TVXDocument::DocumentNeedWindowNotification, nullptr,
            [this](const platform::Notification& n) {
                // Before the first newWindow, target is null and a document asking for a window
                // gets no tab.
                if (target)
                    target->controller.addDocument(static_cast<TVXDocument*>(const_cast<void*>(n.object)));
            });
    }
    void TearDown() override
    {
        // Routing stops first, so no notification reaches a Window while it is being freed. The
        // store closes only after the windows that used it are gone.
        routing.reset();
        windows.clear();
        RealmSetup::close();
    }

    Window& newWindow()
    {
        // Each call makes the new window the routing target. Documents opened afterwards land in
        // it, and earlier windows keep the tabs they already had.
        windows.push_back(std::make_unique<Window>(&documents, &application));
        target = windows.back().get();
        return *target;
    }
    // Writes "# name\n" into the test folder and returns the full path. For example, file("a.md")
    // makes folder/a.md holding "# a.md\n", and its tab shows "a.md".
    QString file(const QString& name) { return write(folder + QLatin1Char('/') + name, "# " + name.toUtf8() + "\n"); }
    // Lists tab order, not opening order, which the launch-file and restore tests compare against.
    QStringList tabNames(Window& window)
    {
        QStringList names;
        for (TVXDocument* d : window.controller.documentsInTabOrder())
            names << d->displayName();
        return names;
    }
    ShadowDocument storeShadow(const QString& id, const QString& content)
    {
        // The title is the id and the updated date is fixed, so a later write of this note shows
        // as updatedDate moving past that value, while an unwritten note keeps it exactly.
        ShadowDocument note;
        note.setId(id);
        note.setTitle(id);
        note.setContent(content);
        note.setUpdatedDate(QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC));
        // The tests treat a false result from Realm::write as success, here and in every other
        // store write.
        EXPECT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
        return note;
    }

    // Files on disk and the store are kept in separate folders, so the helper process can be
    // handed the store's folder alone.
    QString folder = test::temporaryFolder();
    QString databaseFolder = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController documents;
    Application application;
    std::vector<std::unique_ptr<Window>> windows;
    // A raw pointer into windows; it stays valid until windows is cleared.
    Window* target = nullptr;
    platform::Observation routing;
};

} // namespace

TEST_F(Session, TheFirstWindowToBecomeMainRestoresOnceAndTheStoredListOutlivesTheRead)
{
    const QStringList stored { urlString(QUrl::fromLocalFile(file("one.md"))), urlString(QUrl::fromLocalFile(file("two.md"))) };
    UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS, stored);

    Window& first = newWindow();
    // Records, at the moment each restored document asks for a window, whether the controller
    // reports that restoring has started. It must be true then and false once windowDidBecomeMain
    // returns.
    bool restoringSeen = false;
    auto watch = platform::NotificationCenter::defaultCenter().observe(TVXDocument::DocumentNeedWindowNotification, nullptr,
        [&](const platform::Notification&) { restoringSeen = first.controller.documentsRestoringStarted(); });
    first.controller.windowDidBecomeMain();
    EXPECT_EQ(tabNames(first), (QStringList { "one.md", "two.md" }));
    EXPECT_TRUE(restoringSeen);
    EXPECT_FALSE(first.controller.documentsRestoringStarted());
    EXPECT_TRUE(application.restored);
    EXPECT_EQ(storedDocuments(), stored); // read, and still there for a crash before the next save

    // The guard is set now, so neither a second window becoming main nor the first becoming main
    // again reopens the list; the second window stays empty and the first keeps its two tabs.
    Window& second = newWindow();
    second.controller.windowDidBecomeMain();
    first.controller.windowDidBecomeMain();
    EXPECT_TRUE(tabNames(second).isEmpty());
    EXPECT_EQ(tabNames(first).size(), 2);

    // Reading it again, as a new launch after a crash would, gives the same documents.
    EXPECT_EQ(storedDocuments(), stored);
}

TEST_F(Session, AFileOpenedAtLaunchJoinsTheStoredSessionInsteadOfReplacingIt)
{
    const QStringList stored { urlString(QUrl::fromLocalFile(file("t.md"))), urlString(QUrl::fromLocalFile(file("s.md"))) };
    UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS, stored);

    // The launch file reaches the window before the window becomes main.
    Window& window = newWindow();
    const QString launched = file("c.md");
    // The launch file is opened into the window before it becomes main. Its tab must not overwrite
    // the stored list, which still holds the two documents to restore.
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(launched), true, TVXDocumentController::Completion());
    EXPECT_EQ(tabNames(window), QStringList { "c.md" });
    EXPECT_EQ(storedDocuments(), stored) << "nothing stored over the session before it is back";

    // Restore appends t.md and s.md after the tab already open and leaves c.md selected. The
    // stored list then follows tab order: c.md first, then the restored two.
    window.controller.windowDidBecomeMain();
    EXPECT_EQ(tabNames(window), (QStringList { "c.md", "t.md", "s.md" }));
    EXPECT_EQ(window.controller.document()->displayName(), QStringLiteral("c.md")) << "the launch file stays in front";
    EXPECT_EQ(storedDocuments(), (QStringList { urlString(QUrl::fromLocalFile(launched)) } + stored));
}

TEST_F(Session, TabClosesRewriteTheListAndTheLastSavingWindowWins)
{
    Window& main = newWindow();
    TVXDocument* a = nullptr;
    // Both opens land in main. Once newWindow runs, c.md and d.md land in second, whose saves
    // leave its two tabs as the whole list.
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(file("a.md")), true, TVXDocumentController::Completion());
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(file("b.md")), true, TVXDocumentController::Completion());
    a = main.controller.documentsInTabOrder().first();
    Window& second = newWindow();
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(file("c.md")), true, TVXDocumentController::Completion());
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(file("d.md")), true, TVXDocumentController::Completion());
    EXPECT_EQ(storedDocuments().size(), 2); // the second window saved last

    // A tab close in the second window stores its remaining tab at once.
    second.controller.removeTabItem(second.controller.tabBarView()->tabViewItemAtIndex(0));
    EXPECT_EQ(storedDocuments(), QStringList { urlString(QUrl::fromLocalFile(folder + "/d.md")) });

    // Quitting stores the main window's tabs.
    main.controller.saveSession();
    // saveSession replaces the whole list with this window's tabs in order, dropping what the
    // second window had stored.
    EXPECT_EQ(storedDocuments(), (QStringList { urlString(a->fileURL()), urlString(QUrl::fromLocalFile(folder + "/b.md")) }));
    // Closing a in main stores only b.md. The second window's d.md is now gone from the list:
    // whichever window saved last decides its contents.
    main.controller.removeTabItem(main.controller.findTabItemForDocument(a));
    EXPECT_EQ(storedDocuments(), QStringList { urlString(QUrl::fromLocalFile(folder + "/b.md")) });
}

TEST_F(Session, ClosingTheTabOfAnUntitledDocumentDeletesItsCopy)
{
    Window& window = newWindow();
    // The untitled document has no file of its own. Typing and running the save timer to the end
    // writes its text to a temporary copy, and that copy's URL is what the session lists.
    TVXDocument* untitled = documents.openUntitledDocumentAndDisplay(true);
    test::plainEditor(*untitled)->type(QStringLiteral("scrap"));
    untitled->updateChangeCount(platform::DocumentChange::Done);
    test::fireSaveTimerToTheEnd(documents);
    const QString copy = untitled->tempFileURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(copy));
    window.controller.saveSession();
    EXPECT_EQ(storedDocuments(), QStringList { urlString(QUrl::fromLocalFile(copy)) });

    dialogs.alertAnswers.push_back(2); // Don't Save
    // Answered with Don't Save, the close succeeds, deletes the copy and rewrites the list to
    // empty.
    EXPECT_TRUE(window.controller.removeTabItem(window.controller.tabBarView()->tabViewItemAtIndex(0)));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(storedDocuments().isEmpty());
}

TEST_F(Session, NotesOfTheSessionReopenAndAreWrittenOnDeactivationOnlyWhenEdited)
{
    const ShadowDocument edited = storeShadow(QStringLiteral("aa01"), QStringLiteral("shadow one"));
    const ShadowDocument untouched = storeShadow(QStringLiteral("aa02"), QStringLiteral("shadow two"));
    // Note URLs from makePathURLAndTitle sit in the list beside file URLs, so restoring reopens
    // notes through the same path as files.
    UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS,
        QStringList { urlString(*edited.makePathURLAndTitle().first), urlString(*untouched.makePathURLAndTitle().first) });
    Window& window = newWindow();
    window.controller.windowDidBecomeMain();
    ASSERT_EQ(window.controller.documents().size(), 2);
    TVXDocument* first = window.controller.documentsInTabOrder().at(0);
    TVXDocument* second = window.controller.documentsInTabOrder().at(1);
    EXPECT_EQ(test::plainEditor(*first)->getEditorTextView()->string(), QStringLiteral("shadow one"));

    // Only the first note is typed into. appWillBecomeInactive writes edited notes asynchronously,
    // hence the wait before the store is read.
    test::plainEditor(*first)->type(QStringLiteral("more "));
    first->updateChangeCount(platform::DocumentChange::Done);
    window.controller.appWillBecomeInactive();
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto written = Realm::objectForPrimaryKey<ShadowDocument>(QStringLiteral("aa01"));
    const auto kept = Realm::objectForPrimaryKey<ShadowDocument>(QStringLiteral("aa02"));
    EXPECT_EQ(written->content(), QStringLiteral("more shadow one"));
    // The edited note's date moves past the fixed one, while the untouched note's date stays
    // equal, showing it was not rewritten.
    EXPECT_GT(written->updatedDate(), edited.updatedDate());
    EXPECT_EQ(kept->updatedDate(), untouched.updatedDate());
    // After its write the tab counts as saved.
    EXPECT_FALSE(first->isDocumentEdited());
    EXPECT_EQ(test::plainEditor(*second)->getEditorTextView()->string(), QStringLiteral("shadow two"));
}

TEST_F(Session, ANoteIsWrittenWhenItsTabIsLeft)
{
    const ShadowDocument note = storeShadow(QStringLiteral("bb01"), QStringLiteral("note"));
    Window& window = newWindow();
    // The note opens first and other.md second, so the note is the first tab; gotoNextDoc then
    // leaves it, and leaving is what starts the write.
    ASSERT_TRUE(ShadowDocumentsNavigator::openDocument(note));
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(file("other.md")), true, TVXDocumentController::Completion());
    TVXDocument* tab = window.controller.documentsInTabOrder().first();
    window.controller.switchToDocument(tab);
    test::plainEditor(*tab)->type(QStringLiteral("typed "));
    tab->updateChangeCount(platform::DocumentChange::Done);
    window.controller.gotoNextDoc();
    ASSERT_TRUE(test::waitForNotesWritten());
    EXPECT_EQ(Realm::objectForPrimaryKey<ShadowDocument>(QStringLiteral("bb01"))->content(), QStringLiteral("typed note"));
    // Asked to open again, the open tab is found instead of a second one.
    EXPECT_TRUE(ShadowDocumentsNavigator::openDocument(note));
    // Still two tabs: the reopened note found its existing tab.
    EXPECT_EQ(window.controller.documents().size(), 2);
}

TEST_F(Session, AnotherProcessWritingANoteReachesItsOpenTabWithinASecondAndLeavesTheOthersAlone)
{
    const auto store = [](const QString& title, const QString& content) {
        ScratchDocument note;
        note.setId(makeRecordId());
        note.setTitle(title);
        note.setContent(content);
        // Dated a minute back, so a rewrite by the helper is newer than the stored version.
        note.setUpdatedDate(QDateTime::currentDateTimeUtc().addSecs(-60));
        EXPECT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
        return note;
    };
    const ScratchDocument note = store(QStringLiteral("Shared"), QStringLiteral("before"));
    const ScratchDocument other = store(QStringLiteral("Mine"), QStringLiteral("mine"));
    // The timed save would store the other tab's typing once ten seconds have passed, which
    // on a busy machine they do before the end: the typing is to stay unsaved here.
    documents.disposeSaveTimer();
    Window& window = newWindow();
    ASSERT_TRUE(ScratchDocumentsNavigator::openDocument(note));
    ASSERT_TRUE(ScratchDocumentsNavigator::openDocument(other));
    ASSERT_TRUE(window.controller.isSubscribedToRealmNotification());
    ASSERT_EQ(window.controller.documents().size(), 2);
    // Tabs follow opening order: the shared note first, the other note second.
    TVXDocument* tab = window.controller.documentsInTabOrder().at(0);
    TVXDocument* untouched = window.controller.documentsInTabOrder().at(1);
    ASSERT_EQ(test::plainEditor(*tab)->getEditorTextView()->string(), QStringLiteral("before"));
    // The other tab holds typing not yet saved: a reload of it would lose that.
    test::plainEditor(*untouched)->type(QStringLiteral("typed "));
    untouched->updateChangeCount(platform::DocumentChange::Done);
    platform::TextView* untouchedView = test::plainEditor(*untouched)->getEditorTextView();
    // Undo is checked here so that the later check proves the history survived, not just the text.
    ASSERT_TRUE(untouchedView->undoManager()->canUndo());

    QProcess helper;
    // The helper process rewrites the shared note's content in the store given by databaseFolder.
    // The 60-second limit only bounds how long the process may take to exit.
    helper.start(QStringLiteral(PENWICK_DATABASE_HELPER), { QStringLiteral("update-scratch"), databaseFolder, note.id(), QStringLiteral("from the companion") });
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardOutput().constData();
    // A second counted in turns of a tenth-of-a-second timer on the same event loop as the
    // window's: a loaded machine slows both alike, where a clock on the wall would fail the test.
    int tenths = 0;
    QTimer pace;
    pace.setInterval(100);
    QObject::connect(&pace, &QTimer::timeout, [&] { ++tenths; });
    pace.start();
    // The 60-second limit is only an outer bound. The tenths counted meanwhile decide the result:
    // at most 10 ticks of 100 ms, one second of this event loop.
    EXPECT_TRUE(test::waitUntil([&] { return test::plainEditor(*tab)->getEditorTextView()->string() == QStringLiteral("from the companion"); }, 60000));
    pace.stop();
    EXPECT_LE(tenths, 10) << "the change arrived after " << tenths << " tenths of a second";
    // A reload from the store leaves the tab unedited.
    EXPECT_FALSE(tab->isDocumentEdited());

    EXPECT_EQ(untouchedView->string(), QStringLiteral("typed mine"));
    EXPECT_TRUE(untouched->isDocumentEdited());
    EXPECT_TRUE(untouchedView->undoManager()->canUndo()) << "its undo history is kept";
    // The store still holds "mine": the other tab's typing was neither saved nor replaced.
    EXPECT_EQ(Realm::objectForPrimaryKey<ScratchDocument>(other.id())->content(), QStringLiteral("mine"));
}

// Save As gives the document another file: the session lists it by that name at once, for a
// file and for an untitled document alike.
TEST_F(Session, AFileWhoseNameIsNotUTF8ComesBackWithItsTextAndOtherNamesAreStoredAsBefore)
{
    // "caf\xe9.md" is Latin-1 on disk; "café.md" beside it is UTF-8 and must not be taken for it.
    const QString latin1 = platform::decodeFileName(QFile::encodeName(folder) + "/caf\xe9.md");
    {
        // The file is created through POSIX calls with the exact bytes from encodeFileName, so its
        // name on disk is those bytes and not a re-encoding.
        const int fd = ::open(platform::encodeFileName(latin1).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Eight bytes is the length of "# bytes\n".
        ASSERT_EQ(::write(fd, "# bytes\n", 8), 8);
        ::close(fd);
    }
    // Qt's removal of the temporary folder cannot reach this name.
    const auto removeLatin1 = qScopeGuard([&] { ::unlink(platform::encodeFileName(latin1).constData()); });
    const QString utf8 = write(folder + QStringLiteral("/caf\u00e9.md"), "# text\n");

    Window& first = newWindow();
    // Becoming main first restores the empty list and sets the guard, so the opens that follow are
    // ordinary opens.
    first.controller.windowDidBecomeMain();
    for (const QString& path : { latin1, utf8 })
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, TVXDocumentController::Completion());
    ASSERT_EQ(first.controller.documentsInTabOrder().size(), 2);
    first.controller.saveSession();
    const QStringList stored = storedDocuments();
    ASSERT_EQ(stored.size(), 2);
    // The Latin-1 name's raw byte is stored percent-encoded, while the UTF-8 neighbour is stored
    // exactly as urlString encodes it, so the two entries stay distinct.
    EXPECT_TRUE(stored.at(0).endsWith(QStringLiteral("/caf%E9.md"))) << qPrintable(stored.at(0));
    EXPECT_EQ(stored.at(1), urlString(QUrl::fromLocalFile(utf8)));

    // Closed, then read back as the next launch reads it.
    while (!first.controller.documentsInTabOrder().isEmpty())
        ASSERT_TRUE(first.controller.removeTabItem(first.controller.tabBarView()->tabViewItemAtIndex(0)));
    for (TVXDocument* document : documents.documents())
        documents.removeDocument(document);
    // The tab closes rewrote the list, so the copy taken before them is put back for the next
    // read.
    UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS, stored);
    // Resetting the guard lets the new window restore, as at a fresh launch.
    application.restored = false;
    Window& next = newWindow();
    next.controller.windowDidBecomeMain();
    const QList<TVXDocument*> restored = next.controller.documentsInTabOrder();
    ASSERT_EQ(restored.size(), 2);
    // Both paths come back unchanged, each with the text written to it.
    EXPECT_EQ(restored.at(0)->fileURL().toLocalFile(), latin1);
    EXPECT_EQ(test::plainEditor(*restored.at(0))->getEditorTextView()->string(), QStringLiteral("# bytes\n"));
    EXPECT_EQ(restored.at(1)->fileURL().toLocalFile(), utf8);
    EXPECT_EQ(test::plainEditor(*restored.at(1))->getEditorTextView()->string(), QStringLiteral("# text\n"));
}

TEST_F(Session, SaveAsListsTheDocumentUnderItsNewName)
{
    Window& window = newWindow();
    window.controller.windowDidBecomeMain();
    // The handler makes a document's Save As call saveSession on this window, so the list changes
    // at the moment of the save.
    TVXDocument::setSaveSessionHandler([&](TVXDocument*) { window.controller.saveSession(); });
    TVXDocument* named = nullptr;
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(file("a.md")), true,
        TVXDocumentController::Completion([&](TVXDocument* document, bool, const std::optional<platform::DocumentError>&) { named = document; }));
    TVXDocument* untitled = documents.openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(named && untitled);
    ASSERT_EQ(tabNames(window).size(), 2);

    const QString renamed = folder + QStringLiteral("/b.md");
    const QString firstSaved = folder + QStringLiteral("/c.md");
    // The save panel answers are used in order: b.md for the named document, c.md for the untitled
    // one.
    dialogs.savePanelAnswers = { renamed, firstSaved };
    ASSERT_TRUE(test::saveAsToTheEnd(*named));
    // The first entry is now b.md; a.md is no longer listed. Converting to std::string makes gtest
    // print both sides on failure.
    EXPECT_EQ(storedDocuments().value(0).toStdString(), urlString(QUrl::fromLocalFile(renamed)).toStdString());
    ASSERT_TRUE(test::saveAsToTheEnd(*untitled));
    // After both saves the list is b.md then c.md in tab order, with no temporary copy for the
    // formerly untitled document.
    EXPECT_EQ(storedDocuments().join(QLatin1Char(' ')).toStdString(),
        (QStringList { urlString(QUrl::fromLocalFile(renamed)), urlString(QUrl::fromLocalFile(firstSaved)) }).join(QLatin1Char(' ')).toStdString());
    // The handler is static and captures window by reference, so it is cleared before the fixture
    // frees the window.
    TVXDocument::setSaveSessionHandler({});
}

// A note open in a tab, stored and not typed into since, is deleted: from the sidebar, by another
// program through the store (its change counters go up), or by a plain SQL DELETE (they do
// not). From the moment the tab sees it (at once, or at the next timed save at the latest), its
// whole text is a draft that the session lists, and it comes back after the program ends.
TEST_F(Session, TheTabOfADeletedNoteKeepsItsWholeTextAsADraftTheSessionListsHoweverItWasDeleted)
{
    // The three ways a note can be deleted; each is run through the same checks.
    enum class How { Sidebar, OtherProgram, PlainDelete };
    const struct {
        const char* name;
        How how;
    } cases[] = {
        { "the sidebar's Delete...", How::Sidebar },
        { "another program, through the store", How::OtherProgram },
        { "another program's plain DELETE", How::PlainDelete },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts as a fresh launch: guard reset and list cleared.
        application.restored = false;
        UserDefaults::standard().removeObject(Prefs::SESSION_RESTORE_DOCS);
        ScratchDocument note;
        note.setId(makeRecordId());
        note.setTitle(QStringLiteral("Shopping"));
        note.setContent(QStringLiteral("eggs"));
        // Dated a minute back, so the write made by the save timer is newer than the stored
        // version.
        note.setUpdatedDate(QDateTime::currentDateTimeUtc().addSecs(-60));
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));

        Window& window = newWindow();
        // As the application does: a draft made for the first time is listed at once.
        TVXDocument::setSaveSessionHandler([&window](TVXDocument*) { window.controller.saveSession(); });
        // The guard clears the static handler even when an ASSERT leaves this iteration early, so
        // a stale window is never called.
        const auto handlerGone = qScopeGuard([] { TVXDocument::setSaveSessionHandler({}); });
        ASSERT_TRUE(ScratchDocumentsNavigator::openDocument(note));
        TVXDocument* tab = window.controller.documentsInTabOrder().last();
        test::plainEditor(*tab)->type(QStringLiteral("milk, "));
        tab->updateChangeCount(platform::DocumentChange::Done);
        // The timer stores the typing, so before the deletion the tab holds text that matches the
        // store and is not edited.
        documents.fireSaveTimer();
        ASSERT_TRUE(test::waitForNotesWritten());
        ASSERT_EQ(Realm::objectForPrimaryKey<ScratchDocument>(note.id())->content(), QStringLiteral("milk, eggs"));
        ASSERT_FALSE(tab->isDocumentEdited()) << "stored, nothing typed since";

        switch (c.how) {
        case How::Sidebar: {
            ScratchDocumentsNavigator* section = window.manager.scratchDocumentsNavigator();
            platform::TreeListItemPtr row;
            // The sidebar row is found by matching its identifier to the note id, ignoring case.
            for (const platform::TreeListItemPtr& child : section->rootItem()->children())
                if (child->identifier().compare(note.id(), Qt::CaseInsensitive) == 0)
                    row = child;
            ASSERT_TRUE(row);
            // Answer 0 confirms the delete prompt.
            dialogs.alertAnswers = { 0 }; // Yes
            section->deleteItem(row);
            break;
        }
        case How::OtherProgram:
        case How::PlainDelete: {
            QProcess helper;
            helper.start(QStringLiteral(PENWICK_DATABASE_HELPER),
                { c.how == How::PlainDelete ? QStringLiteral("delete-scratch-plainly") : QStringLiteral("delete-scratch"), databaseFolder, note.id() });
            ASSERT_TRUE(helper.waitForFinished(60000));
            ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardOutput().constData();
            break;
        }
        }
        // In every case the note must be gone from the store before the tab is examined.
        ASSERT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(note.id()));
        if (c.how == How::PlainDelete)
            documents.fireSaveTimer(); // no counter says so: the timed save finds it before the store looks
        else
            EXPECT_TRUE(test::waitUntil([&] { return !tab->tempFileURL().isEmpty(); }, 60000)) << "the deletion is seen at once";
        // A non-empty temporary URL is the sign that the tab has turned its text into a draft.
        ASSERT_FALSE(tab->tempFileURL().isEmpty()) << "the text is kept in a draft";
        const QString draft = tab->tempFileURL().toLocalFile();
        QFile kept(draft);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "milk, eggs");
        EXPECT_TRUE(tab->isDocumentEdited()) << "closing the tab asks";
        // The tab's label adds " (deleted)" to the title, while the session lists the draft's file
        // URL.
        EXPECT_EQ(window.controller.findTabItemForDocument(tab)->label(), QStringLiteral("Shopping (deleted)"));
        EXPECT_EQ(storedDocuments(), QStringList { urlString(QUrl::fromLocalFile(draft)) }) << "the session lists the tab";

        // Ended from outside, then started again: the text is back in its tab.
        ASSERT_TRUE(tab->saveForTermination());
        window.controller.saveSession();
        EXPECT_EQ(storedDocuments(), QStringList { urlString(QUrl::fromLocalFile(draft)) });
        // This iteration's first window never became main, so the guard is still false and the new
        // window restores the list.
        Window& next = newWindow();
        next.controller.windowDidBecomeMain();
        ASSERT_EQ(next.controller.documents().size(), 1);
        TVXDocument* back = next.controller.documentsInTabOrder().first();
        EXPECT_EQ(back->displayName(), QStringLiteral("Shopping"));
        EXPECT_EQ(test::plainEditor(*back)->getEditorTextView()->string(), QStringLiteral("milk, eggs"));
        // The restored tab keeps the note's title and counts as edited, so closing it still asks.
        EXPECT_TRUE(back->isDocumentEdited());
        TVXDocument::setSaveSessionHandler({});
        // Freeing the windows and removing each document, after unlinking its draft, leaves the
        // next case with no open documents and no draft files.
        windows.clear();
        for (TVXDocument* document : documents.documents()) {
            document->unlinkTempFile();
            document->close();
            documents.removeDocument(document);
        }
    }
}
