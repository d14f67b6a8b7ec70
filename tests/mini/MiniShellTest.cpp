/*
 * Tests the PenwickMini tray shell in two ways: in-process tests drive an AppDelegate and the
 * content view controller it builds, and process tests start the built program. Each MiniShellTest
 * launches its own delegate, waits for the database and deletes every ScratchDocument before the
 * test. Afterwards it closes the popover, removes the stored size ratio and closes the database,
 * so no state carries into the next test. Process tests give the child its own runtime, config,
 * data and home folders, so its instance socket and database are kept apart from the user's.
 */
#include "AppDelegate.h"
#include "EventMonitor.h"
#include "LocalEventMonitor.h"
#include "MiniPrefs.h"
#include "PopoverWindow.h"
#include "ScratchViewController.h"
#include "ShadowViewController.h"
#include "CoreMagicStrings.h"
#include "platform/SingleInstance.h"

#include "MiniTestSupport.h"
#include "NoteWriterSupport.h"
#include "StartingInstance.h"
#include "TextEditor/TextEditorView.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

// sizeForRatio scales a 340 by 400 base by the ratio, so 1.5 gives 510 by 600 and 2 gives 680 by
// 800. Only a numeric variant yields a size: the string "1.5" gives no value even though it would
// convert, and so does an empty QVariant.
TEST(MiniSize, FollowsTheRatio)
{
    EXPECT_EQ(AppDelegate::sizeForRatio(1.5), QSize(510, 600));
    EXPECT_EQ(AppDelegate::sizeForRatio(1.0), QSize(340, 400));
    EXPECT_EQ(AppDelegate::sizeForRatio(2), QSize(680, 800));
    EXPECT_FALSE(AppDelegate::sizeForRatio(QStringLiteral("1.5")).has_value());
    EXPECT_FALSE(AppDelegate::sizeForRatio(QVariant()).has_value());
}

class MiniShellTest : public ::testing::Test {
protected:
    // Launching must come before contentViewController(), which is only non-null once the delegate
    // has built its views.
    void SetUp() override
    {
        test::useAppearance(false);
        delegate.applicationDidFinishLaunching();
        content = delegate.contentViewController();
        ASSERT_NE(content, nullptr);
        // The database opens beside the window.
        ASSERT_TRUE(test::waitUntil([] { return RealmSetup::isAvailable(); }));
        // The programs' one database, emptied for each test.
        ASSERT_FALSE(Realm::write([](RealmTransaction& tx) { tx.removeAll<ScratchDocument>(); }).has_value());
    }
    // Closing the popover stops the event monitors. Removing the ratio puts the next launch back
    // on the 1.0 default, which TheRatioAppliesAtLaunchAndOnChange expects. Closing the database
    // lets the next SetUp reopen it, including after a test has already closed it.
    void TearDown() override
    {
        delegate.closePopover();
        platform::UserDefaults::standard().removeObject(MiniPrefs::WINDOW_SIZE_RATIO);
        RealmSetup::close();
    }
    // Builds a key-down event and passes it straight to the delegate's monitor handler, as the
    // monitor would. Being static, it reaches the delegate only through s_delegate, so a test must
    // set that pointer before calling it.
    static void press(int key)
    {
        MonitoredEvent event;
        event.type = MonitoredEvent::KeyDown;
        event.key = key;
        s_delegate->handleMonitoredEvent(&event);
    }

    void quitWhileALongNoteComesIn(bool keysWhileGoingIn, bool closedFirst);

    AppDelegate delegate;
    ContentViewController* content = nullptr;
    // Stays null until a test assigns it, and it is not reset between tests.
    static inline AppDelegate* s_delegate = nullptr;
};

// The delegate follows the stored ratio while it runs: a numeric value resizes the open popover at
// once. A string is ignored, leaving the last good size, 510 by 600. A second delegate launched
// afterwards reads the stored 1.5 at launch.
TEST_F(MiniShellTest, TheRatioAppliesAtLaunchAndOnChange)
{
    EXPECT_EQ(delegate.popover()->size(), QSize(340, 400)) << "the registered default 1.0";
    platform::UserDefaults::standard().setValue(MiniPrefs::WINDOW_SIZE_RATIO, 1.5);
    EXPECT_EQ(delegate.popover()->size(), QSize(510, 600));
    platform::UserDefaults::standard().setValue(MiniPrefs::WINDOW_SIZE_RATIO, QStringLiteral("2"));
    EXPECT_EQ(delegate.popover()->size(), QSize(510, 600)) << "a string changes nothing";

    platform::UserDefaults::standard().setValue(MiniPrefs::WINDOW_SIZE_RATIO, 1.5);
    AppDelegate second;
    second.applicationDidFinishLaunching();
    EXPECT_EQ(second.popover()->size(), QSize(510, 600)) << "the stored ratio counts at launch";
}

// The escape monitor runs only while the popover shows, so a closed popover handles no keys.
TEST_F(MiniShellTest, TogglingOpensAndCloses)
{
    EXPECT_FALSE(delegate.popover()->isShown());
    delegate.togglePopover();
    EXPECT_TRUE(delegate.popover()->isShown());
    EXPECT_TRUE(delegate.escapeEventMonitor()->isRunning()) << "the monitors run while it shows";
    delegate.togglePopover();
    EXPECT_FALSE(delegate.popover()->isShown());
    EXPECT_FALSE(delegate.escapeEventMonitor()->isRunning());
}

TEST_F(MiniShellTest, EscapeAndClicksElsewhereCloseUnlessPinnedOrDetached)
{
    // press() works only through this static pointer.
    s_delegate = &delegate;
    delegate.showPopover();
    press(Qt::Key_A);
    EXPECT_TRUE(delegate.popover()->isShown()) << "other keys reach the editor";
    press(Qt::Key_Escape);
    EXPECT_FALSE(delegate.popover()->isShown());

    delegate.showPopover();
    content->pinButton()->setChecked(true);
    // A default-constructed MonitoredEvent, with no key type set, is handled as the click
    // elsewhere. It is ignored while the pin button is checked.
    MonitoredEvent click;
    delegate.handleMonitoredEvent(&click);
    press(Qt::Key_Escape);
    EXPECT_TRUE(delegate.popover()->isShown()) << "pinned";
    content->pinButton()->setChecked(false);
    // Once unpinned, a detached popover still ignores clicks elsewhere.
    delegate.popover()->detach();
    delegate.handleMonitoredEvent(&click);
    EXPECT_TRUE(delegate.popover()->isShown()) << "detached";
    // Closing and showing again re-attaches the popover, so the next click elsewhere closes it.
    delegate.closePopover();
    delegate.showPopover();
    EXPECT_FALSE(delegate.popover()->isDetached()) << "it hangs from the tray again";
    delegate.handleMonitoredEvent(&click);
    EXPECT_FALSE(delegate.popover()->isShown());
}

// The preview hides the mode switch, disables saving and shows its close button. Closing it
// returns to the mode that was active before, here Shadow. In Scratch mode, saving is enabled only
// once the note holds text.
TEST_F(MiniShellTest, ModesPreviewAndSave)
{
    delegate.showPopover();
    // switchMode takes the mode as an int, so the enum is cast.
    content->switchMode(int(ContentMode::Shadow));
    EXPECT_EQ(content->contentTabView()->currentWidget(), content->shadowViewController());
    content->togglePreview(true);
    EXPECT_EQ(content->activeContentMode(), ContentMode::Preview);
    EXPECT_FALSE(content->switchModeSegmentedBtn()->isVisible());
    EXPECT_FALSE(content->saveNoteAction()->isEnabled()) << "nothing to save in the preview";
    EXPECT_TRUE(content->closePreviewButton()->isVisible());
    content->closePreviewButton()->click();
    EXPECT_EQ(content->activeContentMode(), ContentMode::Shadow);
    EXPECT_TRUE(content->switchModeSegmentedBtn()->isVisible());
    EXPECT_FALSE(content->closePreviewButton()->isVisible());

    content->switchMode(int(ContentMode::Scratch));
    EXPECT_FALSE(content->saveNoteAction()->isEnabled()) << "a transient note";
    content->scratchViewController()->textEditor()->insertText(QStringLiteral("typed"));
    EXPECT_TRUE(content->saveNoteAction()->isEnabled());
    content->saveNoteAction()->trigger();
    // The write completes after trigger() returns, so the test waits before it counts the stored
    // documents.
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(ScratchDocument::fetchAllItems().size(), 1);

    delegate.closePopover();
    delegate.showPopover();
    // Closing keeps the mode that was last chosen, rather than resetting it.
    EXPECT_EQ(content->activeContentMode(), ContentMode::Scratch) << "the mode survives closing";
}

TEST_F(MiniShellTest, OpeningPenwickClosesThePopoverOnlyWhenItStarted)
{
    QString started;
    bool succeed = false;
    // The launcher replaces starting the real program. It records the path it was given and
    // reports success or failure from succeed, which the test flips between the two calls.
    content->setLauncher([&](const QString& program) {
        started = program;
        return succeed;
    });
    delegate.showPopover();
    {
        // The capture is scoped so that it ends before the later checks run.
        test::StdoutCapture output;
        EXPECT_FALSE(content->openPenwick());
        EXPECT_TRUE(output.text().startsWith(QStringLiteral("Error: Error starting Penwick"))) << output.text().toStdString();
    }
    // After a failed start the popover stays open, and the program path still ends in /Penwick.
    EXPECT_TRUE(delegate.popover()->isShown());
    EXPECT_TRUE(started.endsWith(QStringLiteral("/Penwick")));
    succeed = true;
    EXPECT_TRUE(content->openPenwick());
    EXPECT_FALSE(delegate.popover()->isShown());
}

TEST_F(MiniShellTest, AFailedSaveFromTheMenuIsLoggedAsAnError)
{
    delegate.showPopover();
    content->switchMode(int(ContentMode::Scratch));
    content->scratchViewController()->textEditor()->insertText(QStringLiteral("unsaved"));
    // With the database closed, the write cannot happen, and the menu action logs the failure with
    // the "Error saving note: " prefix.
    RealmSetup::close();
    test::StdoutCapture output;
    content->saveNoteAction()->trigger();
    EXPECT_TRUE(output.text().startsWith(QStringLiteral("Error: Error saving note: "))) << output.text().toStdString();
}

TEST_F(MiniShellTest, PreferencesCloseThePopoverFirst)
{
    delegate.showPopover();
    // The popover is closed before the preferences window is shown.
    content->showPreferences();
    EXPECT_FALSE(delegate.popover()->isShown());
    ASSERT_NE(content->preferencesWindow(), nullptr);
    EXPECT_TRUE(content->preferencesWindow()->isVisible());
}

TEST_F(MiniShellTest, QuittingSavesTheShownNote)
{
    delegate.showPopover();
    content->scratchViewController()->textEditor()->insertText(QStringLiteral("last words"));
    // "quit" is the same message that a process test later hands to a running copy. The typed text
    // is stored without any save action.
    delegate.handleMessage("quit");
    EXPECT_FALSE(delegate.popover()->isShown());
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = ScratchDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].content(), QStringLiteral("last words"));
}

// A quit (or a termination, which quits) while a long note Penwick changed comes in: what was
// typed is stored at once, popover open or closed, and the quit puts none of the long note into
// the view first (that took the window's thread half a minute on a busy machine). The keys are
// typed while the note is read, or once it goes into the view.
void MiniShellTest::quitWhileALongNoteComesIn(bool keysWhileGoingIn, bool closedFirst)
{
    ScratchViewController* page = content->scratchViewController();
    // A day-long typing pause never runs out during the test, so the text is stored only by
    // closing or by the quit.
    page->setTypingPauseMs(24 * 3600 * 1000);
    // Ten MiB of text, large enough that putting it into the view is slow.
    const QString longText = test::longNoteText(10 * 1024 * 1024);
    delegate.showPopover();
    // The test waits for the first read so that "short" goes into the note that was read, not into
    // an empty editor.
    ASSERT_TRUE(test::waitForNoteRead(*page));
    page->textEditor()->insertText(QStringLiteral("short"));
    // Closing stores "short", which leaves exactly one document to change.
    delegate.closePopover();
    ASSERT_TRUE(test::waitForNotesWritten());
    ASSERT_EQ(ScratchDocument::fetchAllItems().size(), 1);
    ScratchDocument changed = ScratchDocument::fetchAllItems().front();
    // Penwick adds before the caret, which stays at the end.
    changed.setContent(longText + QStringLiteral("short"));
    // The record is changed beneath the view. An empty optional from Realm::write means the write
    // succeeded.
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(changed); }).has_value());

    // Showing again starts reading the changed note. isReadingNote checks that the read is still
    // in progress when the keys arrive.
    delegate.showPopover();
    ASSERT_TRUE(page->isReadingNote());
    if (keysWhileGoingIn) {
        // Completing the reads moves the editor on to loading slices, so the keys arrive while the
        // long note is going into the view.
        NoteReader::finishReads();
        ASSERT_TRUE(page->textEditor()->isLoadingSlices());
    }
    // The caret stays at the end, so the stored text must end in "shortXYZ".
    QTest::keyClicks(page->textEditor(), QStringLiteral("XYZ"));
    if (closedFirst)
        delegate.closePopover();
    // Recorded so the test can see that the quit adds no more of the long note to the view.
    const int inView = page->textEditor()->document()->characterCount();
    delegate.quitPenwickMini(nullptr);
    EXPECT_FALSE(delegate.popover()->isShown());
    EXPECT_EQ(page->textEditor()->document()->characterCount(), inView) << "the quit put the long note into the view first";
    ASSERT_TRUE(test::waitForNotesWritten());
    const auto notes = ScratchDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1);
    // The text is compared with == rather than EXPECT_EQ so that a failure prints only its last 40
    // characters, not 10 MiB.
    EXPECT_TRUE(notes[0].content() == longText + QStringLiteral("shortXYZ")) << qPrintable(notes[0].content().right(40));
}

TEST_F(MiniShellTest, AQuitAfterThePopoverClosedStoresTheKeysTypedWhileALongNoteWentIn)
{
    // Keys typed while the note goes into the view, with the popover closed before the quit.
    quitWhileALongNoteComesIn(true, true);
}

TEST_F(MiniShellTest, AQuitWithThePopoverOpenStoresTheKeysTypedWhileALongNoteWasReadWithoutPuttingItIn)
{
    // Keys typed while the note is still being read, with the popover open at the quit.
    quitWhileALongNoteComesIn(false, false);
}

} // namespace

namespace {

// PenwickMini itself, in folders of the test's own.
TEST(MiniProgram, ASecondStartTogglesTheFirstAndQuitSavesAndEnds)
{
    // Each listed variable gets its own folder under a temporary folder, so the child's socket,
    // preferences and database are separate.
    QProcessEnvironment environment = test::environmentWithOwnFolders(test::temporaryFolder(),
        { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME" });
    // The offscreen platform lets the child create its application without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // This process's own handOver at the end must find the child's socket, so XDG_RUNTIME_DIR here
    // is pointed at the child's runtime folder and set back at the end.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(60000));
    const QString socket = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/penwick-mini");
    // The socket file appears once the first copy listens. If it has not appeared after up to two
    // minutes, the child's output is printed.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(socket); }, 120000))
        << first.readAllStandardOutput().toStdString() << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    // The second start hands its toggle to the first and exits with 0, while the first keeps
    // running.
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first one stays";

    // "quit" makes the first copy end normally with exit code 0.
    EXPECT_TRUE(platform::SingleInstance::handOver(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME, "quit"));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST(MiniProgram, ASecondStartWaitsForACopyThatIsStillStartingAndTogglesIt)
{
    QProcessEnvironment environment = test::environmentWithOwnFolders(test::temporaryFolder(),
        { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME" });
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // StartingInstance holds the instance name in the child's runtime folder and records the
    // messages it receives. It gives no answer until answer() is called.
    test::StartingInstance first(environment.value(QStringLiteral("XDG_RUNTIME_DIR")), CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME);
    ASSERT_TRUE(first.isReady());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(60000));
    QByteArray errors;
    ASSERT_TRUE(test::waitUntil([&] { return first.messages().size() == 1; }, 60000));
    // Past the moment when a second start once gave up, with nothing toggled.
    ASSERT_TRUE(test::waitUntil([&] {
        // Standard output is read and discarded on each poll. Standard error is appended because
        // each read returns only the bytes that are new since the last one.
        second.readAllStandardOutput();
        errors += second.readAllStandardError();
        return errors.contains("waiting for it");
    }, 60000)) << errors.toStdString();
    // The second start is still running, waiting for an answer rather than giving up.
    EXPECT_EQ(second.state(), QProcess::Running);

    first.answer();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Waiting did not make the second start send its toggle more than once.
    EXPECT_EQ(first.messages(), QList<QByteArray> { CoreMagicStrings::PENWICK_MINI_TOGGLE_MESSAGE }) << "sent once";
}

} // namespace

namespace {

// A second start hands its toggle over before it makes the application: it needs no display
// for that.
TEST(MiniProgram, ASecondStartHandsOverBeforeItNeedsADisplay)
{
    QProcessEnvironment environment = test::environmentWithOwnFolders(test::temporaryFolder(),
        { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME" });
    // With no display variables, the application could not start, so the toggle must be handed
    // over first.
    for (const char* variable : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(variable));
    test::StartingInstance first(environment.value(QStringLiteral("XDG_RUNTIME_DIR")), CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME);
    ASSERT_TRUE(first.isReady());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(60000));
    // The wait also ends if the second start exits, so an early exit fails on the checks below
    // instead of waiting a full minute.
    ASSERT_TRUE(test::waitUntil([&] { return first.messages().size() == 1 || second.state() == QProcess::NotRunning; }, 60000));
    first.answer();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Standard error is printed if the exit code is not 0.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.messages(), QList<QByteArray> { CoreMagicStrings::PENWICK_MINI_TOGGLE_MESSAGE });
}

// A second start hands over before it loads any of the application's libraries (Qt, the web
// engine), whose loading and initialisers made most of its time.
TEST(MiniProgram, ASecondStartHandsOverWithoutLoadingTheApplicationsLibraries)
{
    QProcessEnvironment environment = test::environmentWithOwnFolders(test::temporaryFolder(),
        { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME" });
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The dynamic loader names every library it loads on standard error.
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    test::StartingInstance first(environment.value(QStringLiteral("XDG_RUNTIME_DIR")), CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME);
    ASSERT_TRUE(first.isReady());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(PENWICK_MINI_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(60000));
    ASSERT_TRUE(test::waitUntil([&] { return first.messages().size() == 1 || second.state() == QProcess::NotRunning; }, 60000));
    first.answer();
    ASSERT_TRUE(second.waitForFinished(60000));
    // Read after the process ends, so it holds every line the loader reported.
    const QByteArray loaded = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.messages(), QList<QByteArray> { CoreMagicStrings::PENWICK_MINI_TOGGLE_MESSAGE });
    // Seeing libc.so proves that LD_DEBUG took effect, so the missing Qt and core library names
    // mean those libraries were never loaded.
    ASSERT_TRUE(loaded.contains("libc.so")) << "the loader reported what it loaded";
    EXPECT_FALSE(loaded.contains("libQt6")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libPenwickCore")) << loaded.toStdString();
}

// Under a file-size limit that no write fits in, PenwickMini starts and keeps running (the
// notes it cannot store it says so about), and ends as asked.
TEST(MiniProgram, AFileSizeLimitEndsNothing)
{
    // The cache folder is also separated here, because the child may write there.
    QProcessEnvironment environment = test::environmentWithOwnFolders(test::temporaryFolder(),
        { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME" });
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());

    QProcess limited;
    limited.setProcessEnvironment(environment);
    // As `ulimit -f 1` in a shell leaves it: the signal at its default action.
    limited.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("trap - XFSZ; ulimit -f 1 && exec \"$0\""),
                                           QStringLiteral(PENWICK_MINI_PROGRAM) });
    ASSERT_TRUE(limited.waitForStarted(60000));
    const QString socket = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/penwick-mini");
    // The wait also ends if the program dies, so the check below can report its exit code and
    // standard error.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(socket) || limited.state() == QProcess::NotRunning; }, 120000));
    // Its start is over once it answers a second start.
    EXPECT_TRUE(platform::SingleInstance::handOver(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME, CoreMagicStrings::PENWICK_MINI_TOGGLE_MESSAGE, 120000));
    // Still running after answering means that none of its failed writes ended the program.
    ASSERT_EQ(limited.state(), QProcess::Running) << "ended with " << limited.exitCode() << ": "
                                                  << limited.readAllStandardError().toStdString();
    // A normal exit with code 0 after "quit" shows that the limit did not stop it from ending as
    // asked.
    EXPECT_TRUE(platform::SingleInstance::handOver(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME, "quit"));
    ASSERT_TRUE(limited.waitForFinished(60000));
    EXPECT_EQ(limited.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(limited.exitCode(), 0);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace
