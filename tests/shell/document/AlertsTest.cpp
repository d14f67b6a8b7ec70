#include "RecordingDialogs.h"

#include "platform/DefaultApplications.h"
#include "platform/Workspace.h"
#include "shell/Alerts.h"
#include "shell/Delay.h"
#include "shell/TVXDocument.h"
#include "shell/TVXTaskService.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace penwick;

TEST(TaskService, OnePrintedLineComesBackWithItsLineFeed)
{
    // Standard output comes back as text, with its trailing line feed kept. The printf octal
    // escapes are the UTF-8 bytes of é, so it decodes to "café".
    EXPECT_EQ(TVXTaskService::runCommand(QStringLiteral("echo 'hello world'")), QStringLiteral("hello world\n"));
    EXPECT_EQ(TVXTaskService::runCommand(QStringLiteral("printf 'caf\\303\\251'")), QStringLiteral("café"));
}

TEST(TaskService, StandardErrorOnlyGivesEmptyTextAndBadBytesGiveNone)
{
    // Output only on standard error, or a failing exit with no output, gives an empty string. A
    // lone byte \351 is not valid UTF-8 and gives no value at all. This separates "printed
    // nothing" from "printed undecodable bytes".
    EXPECT_EQ(TVXTaskService::runCommand(QStringLiteral("echo only-an-error >&2")), QString());
    EXPECT_EQ(TVXTaskService::runCommand(QStringLiteral("exit 3")), QString());
    EXPECT_EQ(TVXTaskService::runCommand(QStringLiteral("printf '\\351'")), std::nullopt);
}

TEST(TaskService, LongOutputIsReadToTheEnd)
{
    // 300000 bytes are more than one read is likely to return, so the result shows output is read
    // until the command ends.
    const auto out = TVXTaskService::runCommand(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' x"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), 300000);
}

namespace {

// Returns null for a widget that is not a QMessageBox, or when no button's text matches exactly.
QAbstractButton* buttonTitled(QWidget* alert, const QString& title)
{
    auto* box = qobject_cast<QMessageBox*>(alert);
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// Filled by showAlert's handlers. Both stay unset until the alert ends, which lets tests wait on
// either one.
struct Outcome {
    std::optional<int> dismissed;
    bool cancelled = false;
};

// Buttons A and B sit at indices 0 and 1, with an optional cancel button. Both handlers capture
// outcome by reference, so the Outcome must outlive the alert until a handler has run.
QWidget* showAlert(Outcome& outcome, std::optional<QString> cancel, QWidget* window = nullptr)
{
    return showSheetModalForWindow(window, QStringLiteral("Title"), QStringLiteral("Informative"), platform::AlertStyle::Warning,
        cancel, { QStringLiteral("A"), QStringLiteral("B") },
        [&outcome](int index) { outcome.dismissed = index; }, [&outcome] { outcome.cancelled = true; });
}

} // namespace

TEST(SheetAlert, ButtonsMapToTheirIndexAndCancelToTheCancelHandler)
{
    QWidget window;
    window.show();
    struct Case {
        const char* press;
        std::optional<QString> cancel;
        std::optional<int> dismissed;
        bool cancelled;
    };
    const std::vector<Case> cases = {
        { "A", QStringLiteral("Cancel"), 0, false },
        { "B", QStringLiteral("Cancel"), 1, false },
        { "Cancel", QStringLiteral("Cancel"), std::nullopt, true },
        { "B", std::nullopt, 1, false },
    };
    for (const auto& c : cases) {
        Outcome outcome;
        QPointer<QWidget> alert = showAlert(outcome, c.cancel, &window);
        ASSERT_TRUE(alert);
        auto* box = qobject_cast<QMessageBox*>(alert.data());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Title"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Informative"));
        // A cancel title adds a third button to A and B.
        EXPECT_EQ(box->buttons().size(), c.cancel ? 3 : 2);
        QAbstractButton* button = buttonTitled(alert, QString::fromLatin1(c.press));
        ASSERT_TRUE(button) << c.press;
        button->click();
        EXPECT_TRUE(test::waitUntil([&] { return outcome.dismissed || outcome.cancelled; })) << c.press;
        EXPECT_EQ(outcome.dismissed, c.dismissed) << c.press;
        EXPECT_EQ(outcome.cancelled, c.cancelled) << c.press;
        // The QPointer turns null once the alert is deleted after its handler runs.
        EXPECT_TRUE(test::waitUntil([&] { return alert.isNull(); })); // the alert goes with its handlers
    }
}

TEST(SheetAlert, TwoOpenAlertsEachCallTheirOwnHandlers)
{
    QWidget window;
    window.show();
    // Two alerts on the same window at once check that each one's handlers are bound to its own
    // Outcome.
    Outcome first, second;
    QWidget* a = showAlert(first, QStringLiteral("Cancel"), &window);
    QWidget* b = showAlert(second, QStringLiteral("Cancel"), &window);
    buttonTitled(a, QStringLiteral("B"))->click();
    buttonTitled(b, QStringLiteral("Cancel"))->click();
    EXPECT_TRUE(test::waitUntil([&] { return first.dismissed && second.cancelled; }));
    EXPECT_EQ(first.dismissed, 1);
    EXPECT_FALSE(first.cancelled);
    EXPECT_FALSE(second.dismissed);
}

TEST(SheetAlert, ReturnCodesFrom1000MapToButtonIndicesWithCancelLast)
{
    struct Case {
        int code, count;
        bool hasCancel;
        std::optional<int> dismissed;
        bool cancelled;
    };
    // The button index is the code minus 1000. When there is a cancel button it is the last of
    // `count`. So 1002 of 3 with cancel is a cancel, 1002 of 3 without is index 2, and 1000 of 1
    // with cancel is a cancel, since index 0 is the last.
    for (const auto& c : { Case { 1000, 3, true, 0, false }, Case { 1001, 3, true, 1, false }, Case { 1002, 3, true, std::nullopt, true },
             Case { 1002, 3, false, 2, false }, Case { 1000, 1, true, std::nullopt, true } }) {
        Outcome outcome;
        alertDidEnd(c.code, c.count, c.hasCancel, [&](int i) { outcome.dismissed = i; }, [&] { outcome.cancelled = true; });
        EXPECT_EQ(outcome.dismissed, c.dismissed) << c.code;
        EXPECT_EQ(outcome.cancelled, c.cancelled) << c.code;
    }
}

namespace {

// Desktop entries the desktop's tool can name as defaults.
void writeDesktopEntries()
{
    // Penwick and Other Editor both declare Markdown and Image Viewer declares PNG, so each test
    // can choose the default per type. A failed ASSERT returns from this function early.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    const struct {
        const char* id;
        const char* name;
        const char* types;
    } entries[] = {
        { "org.penwick.Penwick.desktop", "Penwick", "text/markdown;" },
        { "other-editor.desktop", "Other Editor", "text/markdown;" },
        { "image-viewer.desktop", "Image Viewer", "image/png;" },
    };
    for (const auto& e : entries) {
        QFile entry(applications + QLatin1Char('/') + QString::fromLatin1(e.id));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + e.name + "\nExec=editor %F\nMimeType=" + e.types + "\n");
    }
}

// What the alert offers as it shows: the title of the button that joins it once the desktop
// has answered (none when it names no other program).
struct OfferSeen {
    explicit OfferSeen(test::RecordingDialogs& dialogs)
    {
        // One entry is appended per alert shown, so offers follows alerts one for one. When the
        // alert has a pending later button, the entry is replaced by its title once the future
        // finishes, and stays empty when none is computed.
        dialogs.whileAlertShows = [this](const platform::AlertSpec& alert) {
            offers.append(std::nullopt);
            if (!alert.laterButton.isValid())
                return;
            EXPECT_TRUE(test::waitUntil([&] { return alert.laterButton.isFinished(); }));
            offers.last() = platform::laterButtonTitle(alert);
        };
    }
    QList<std::optional<QString>> offers;
};

} // namespace

// A file Penwick does not read as text is never handed to another program unasked: the alert
// says why, and offers the desktop's default program for it, which the person may choose.
TEST(ErrorLoadingItem, AFileNotReadAsTextSaysWhyAndGoesToAnotherProgramOnlyWhenAsked)
{
    test::RecordingDialogs dialogs;
    OfferSeen seen(dialogs);
    QList<QUrl> opened;
    // Records the URLs instead of launching anything. Returning true reports the hand-over as
    // done.
    platform::Workspace::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    writeDesktopEntries();
    // setDefault returns 0 on success, and the cases below rely on these defaults being set.
    ASSERT_EQ(platform::DefaultApplications().setDefault(QStringLiteral("other-editor.desktop"), QStringLiteral("text/markdown")), 0);
    ASSERT_EQ(platform::DefaultApplications().setDefault(QStringLiteral("image-viewer.desktop"), QStringLiteral("image/png")), 0);
    const QString folder = test::temporaryFolder();
    const struct {
        int code;
        QString name;
        QString shown;
        QString button;
    } cases[] = {
        { TVXDocument::UnreadableContents, QStringLiteral("latin.md"), QStringLiteral("not UTF-8"), QStringLiteral("Open in Other Editor") },
        { TVXDocument::NotADocument, QStringLiteral("logo.png"), QStringLiteral("not text"), QStringLiteral("Open in Image Viewer") },
        { platform::DocumentError::FileReadUnknown, QStringLiteral("odd.md"),
            QStringLiteral("May be the file format is not supported, or the file is corrupted, or the file encoding is invalid."),
            QStringLiteral("Open in Other Editor") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString path = folder + QLatin1Char('/') + c.name;
        // For FileReadUnknown, a different message is passed to show that the general text
        // replaces whatever message comes in.
        const QString message = c.code == platform::DocumentError::FileReadUnknown ? QStringLiteral("unknown") : c.shown;
        // Answer 0 presses OK and answer 1 presses the offered button. Only answer 1 hands the
        // file to the desktop.
        for (const int answer : { 0, 1 }) {
            dialogs.alerts.clear();
            seen.offers.clear();
            opened.clear();
            dialogs.alertAnswers.push_back(answer);
            showErrorLoadingItem({ TVXDocument::documentErrorDomain(), c.code, message }, c.name, path);
            ASSERT_EQ(dialogs.alerts.size(), 1) << "never silent";
            EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("Error opening ") + c.name);
            EXPECT_EQ(dialogs.alerts[0].informativeText, c.shown);
            EXPECT_EQ(dialogs.alerts[0].buttons, QStringList { QStringLiteral("OK") });
            EXPECT_EQ(seen.offers, (QList<std::optional<QString>> { c.button })) << "offered as the alert shows";
            // Escape maps to index 0, which is OK, so dismissing never opens another program.
            EXPECT_EQ(dialogs.alerts[0].cancelButton, std::optional<int>(0)) << "Escape hands nothing on";
            EXPECT_EQ(opened, answer == 1 ? QList<QUrl> { QUrl::fromLocalFile(path) } : QList<QUrl>());
        }
    }

    // Any other failure has nothing to hand on.
    dialogs.alerts.clear();
    opened.clear();
    // Code 257 in the file domain is a failure with nothing to hand on. Its own message is shown
    // with Critical style, and there is neither a button list nor a later button.
    showErrorLoadingItem({ platform::DocumentError::fileDomain, 257, QStringLiteral("denied") }, QStringLiteral("locked.md"), folder + QStringLiteral("/locked.md"));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].informativeText, QStringLiteral("denied")) << "the real reason";
    EXPECT_EQ(dialogs.alerts[0].style, platform::AlertStyle::Critical);
    EXPECT_TRUE(dialogs.alerts[0].buttons.isEmpty());
    EXPECT_FALSE(dialogs.alerts[0].laterButton.isValid()) << "nothing asked";
    EXPECT_TRUE(opened.isEmpty());
    // Clears the opener so later tests do not record into this test's local list.
    platform::Workspace::setOpener({});
}

TEST(ErrorLoadingItem, EachFailureGivesItsOwnReasonAndOnlyUnknownOnesTheGeneralOne)
{
    test::RecordingDialogs dialogs;
    const struct {
        int code;
        QString message;
        QString shown;
    } cases[] = {
        { platform::DocumentError::FileReadNoSuchFile, QStringLiteral("The file “gone.md” couldn’t be opened because there is no such file."),
            QStringLiteral("The file “gone.md” couldn’t be opened because there is no such file.") },
        { platform::DocumentError::FileReadNoPermission, QStringLiteral("The file “locked.md” couldn’t be opened: Permission denied"),
            QStringLiteral("The file “locked.md” couldn’t be opened: Permission denied") },
        { platform::DocumentError::FileReadNotRegularFile, QStringLiteral("“x.md” is a named pipe, not a regular file: only regular files can be opened as documents."),
            QStringLiteral("“x.md” is a named pipe, not a regular file: only regular files can be opened as documents.") },
        { platform::DocumentError::FileReadTooLarge, QStringLiteral("The file “x.md” is too large to open: a document may hold at most 256 MiB."),
            QStringLiteral("The file “x.md” is too large to open: a document may hold at most 256 MiB.") },
        { 999, QStringLiteral("odd"),
            QStringLiteral("May be the file format is not supported, or the file is corrupted, or the file encoding is invalid.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        dialogs.alerts.clear();
        // Each known code shows its message unchanged. Code 999 matches none of them and gets the
        // general text instead of "odd".
        showErrorLoadingItem({ platform::DocumentError::fileDomain, c.code, c.message }, QStringLiteral("x.md"), QStringLiteral("/tmp/x.md"));
        ASSERT_EQ(dialogs.alerts.size(), 1);
        EXPECT_EQ(dialogs.alerts[0].informativeText, c.shown);
    }
}

TEST(ErrorLoadingItem, AFileIsNeverHandedToTheDesktopWhenItsDefaultApplicationIsPenwick)
{
    test::RecordingDialogs dialogs;
    OfferSeen seen(dialogs);
    QList<QUrl> opened;
    platform::Workspace::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    const platform::DocumentError notUtf8 { TVXDocument::documentErrorDomain(), 40, QStringLiteral("The file is not valid UTF-8 text.") };
    const QString path = test::temporaryFolder() + QStringLiteral("/latin.md");
    writeDesktopEntries();

    // With Penwick as the Markdown default, an offer would send the file straight back to this
    // program.
    ASSERT_EQ(platform::DefaultApplications().setDefault(QStringLiteral("org.penwick.Penwick.desktop"), QStringLiteral("text/markdown")), 0);
    showErrorLoadingItem(notUtf8, QStringLiteral("latin.md"), path);
    EXPECT_TRUE(opened.isEmpty()) << "handed back to Penwick, it would come back here without end";
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("Error opening latin.md"));
    EXPECT_EQ(dialogs.alerts[0].informativeText, QStringLiteral("The file is not valid UTF-8 text."));

    ASSERT_EQ(seen.offers.size(), 1);
    EXPECT_EQ(seen.offers[0], std::nullopt) << "nothing to offer";
    // The alerts are not cleared between calls, so they accumulate: after the third call there are
    // 3, and offers[2] belongs to the third.
    dialogs.alertAnswers.push_back(1); // pressed where the offer would be: there is none
    showErrorLoadingItem(notUtf8, QStringLiteral("latin.md"), path);
    EXPECT_TRUE(opened.isEmpty());

    ASSERT_EQ(platform::DefaultApplications().setDefault(QStringLiteral("other-editor.desktop"), QStringLiteral("text/markdown")), 0);
    dialogs.alertAnswers.push_back(1);
    showErrorLoadingItem(notUtf8, QStringLiteral("latin.md"), path);
    ASSERT_EQ(dialogs.alerts.size(), 3);
    EXPECT_EQ(seen.offers[2], QStringLiteral("Open in Other Editor"));
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(path) });
    platform::Workspace::setOpener({});
}

namespace {

// The desktop's tool, held before it answers until the test lets it go: it writes "asked" to
// its log, waits for a line on a named pipe, then answers as the real tool does.
struct HeldDesktopTool {
    // Writes a script named xdg-mime into its own bin folder and puts that folder first on PATH,
    // so it is found before the real tool. The script logs one "asked" line, blocks reading one
    // line from the named pipe, then runs the real tool with the same arguments.
    HeldDesktopTool()
    {
        const QString bin = folder + QStringLiteral("/bin");
        QDir().mkpath(bin);
        EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QFile script(bin + QStringLiteral("/xdg-mime"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho asked >> '%1'\nread -r line < '%2'\nexec /usr/bin/xdg-mime \"$@\"\n")
                         .arg(log, pipe).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    }
    // Restores PATH. The temporary folder and the pipe are left in place.
    ~HeldDesktopTool() { qputenv("PATH", oldPath); }

    // Each start of the script adds one line, so the line count is how many times the tool was
    // started. It is 0 before any start.
    int timesAsked() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    void release() const
    {
        // Opening the pipe waits for the tool to open its end, which it does once asked.
        QFile writer(pipe);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        // The written line ends the script's read, after which it runs the real tool.
        writer.write("go\n");
    }

    const QString folder = test::temporaryFolder();
    const QString log = folder + QStringLiteral("/asked.log");
    const QString pipe = folder + QStringLiteral("/answer");
    QByteArray oldPath;
};

} // namespace

// The desktop's tool may take seconds to answer on a busy machine: the alert shows without
// waiting for it, and its offer joins the alert when the answer comes.
TEST(ErrorLoadingItem, TheAlertShowsWhileTheDesktopIsStillAskedAndTheOfferJoinsItLater)
{
    test::RecordingDialogs dialogs;
    writeDesktopEntries();
    ASSERT_EQ(platform::DefaultApplications().setDefault(QStringLiteral("other-editor.desktop"), QStringLiteral("text/markdown")), 0);
    HeldDesktopTool tool;
    // The starting values make the expectations below fail unless the callback ran, saw the tool
    // started, and saw no answer yet.
    bool askedWhenShown = false, answeredWhenShown = true;
    std::optional<QString> offer;
    dialogs.whileAlertShows = [&](const platform::AlertSpec& alert) {
        ASSERT_TRUE(alert.laterButton.isValid());
        answeredWhenShown = alert.laterButton.isFinished();
        // The callback runs while the alert shows. It sees the tool blocked, releases it, and only
        // then waits for the offer.
        askedWhenShown = test::waitUntil([&] { return tool.timesAsked() == 1; });
        tool.release();
        ASSERT_TRUE(test::waitUntil([&] { return alert.laterButton.isFinished(); }));
        offer = platform::laterButtonTitle(alert);
    };
    showErrorLoadingItem({ TVXDocument::documentErrorDomain(), TVXDocument::UnreadableContents, QStringLiteral("not UTF-8") },
        QStringLiteral("latin.md"), test::temporaryFolder() + QStringLiteral("/latin.md"));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_TRUE(askedWhenShown) << "the desktop is asked";
    EXPECT_FALSE(answeredWhenShown) << "the alert showed before the desktop's tool had answered";
    EXPECT_EQ(offer, QStringLiteral("Open in Other Editor"));
}

// The alert goes while the desktop's tool has not answered: the tool is not left running.
TEST(ErrorLoadingItem, AQuestionStillOpenEndsWithTheAlert)
{
    // The held tool is never released here, so the question is still open when the alert ends.
    test::RecordingDialogs dialogs;
    HeldDesktopTool tool;
    QFuture<QString> later;
    bool pending = false;
    dialogs.whileAlertShows = [&](const platform::AlertSpec& alert) {
        // The future is copied out so its state can be checked after showErrorLoadingItem has
        // returned.
        later = alert.laterButton;
        pending = later.isValid() && !later.isFinished();
        ASSERT_TRUE(test::waitUntil([&] { return tool.timesAsked() == 1; }));
    };
    showErrorLoadingItem({ TVXDocument::documentErrorDomain(), TVXDocument::NotADocument, QStringLiteral("not text") },
        QStringLiteral("logo.png"), test::temporaryFolder() + QStringLiteral("/logo.png"));
    ASSERT_TRUE(pending) << "asked while the alert showed";
    EXPECT_TRUE(later.isFinished());
    EXPECT_TRUE(later.isCanceled()) << "no answer is waited for once the alert is gone";
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), { QStringLiteral("-f"), tool.folder + QStringLiteral("/bin/xdg-mime") });
    ASSERT_TRUE(pgrep.waitForFinished());
    EXPECT_TRUE(pgrep.readAllStandardOutput().isEmpty()) << "the tool was stopped";
}

// A name that leads round through links to itself is said to be that, not an unknown format;
// nothing is offered, since there is no file for any program.
TEST(ErrorLoadingItem, ALoopOfLinksIsSaidToBeOne)
{
    test::RecordingDialogs dialogs;
    const QString folder = test::temporaryFolder();
    // a.md points at b.md and b.md at a.md, so resolving either one never reaches a file.
    const QString a = folder + QStringLiteral("/a.md"), b = folder + QStringLiteral("/b.md");
    ASSERT_TRUE(QFile::link(b, a));
    ASSERT_TRUE(QFile::link(a, b));
    TVXDocument document;
    std::optional<platform::DocumentError> error;
    ASSERT_FALSE(document.readFromURL(QUrl::fromLocalFile(a), QStringLiteral("text/markdown"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::DocumentError::FileReadLinkLoop);
    showErrorLoadingItem(*error, QStringLiteral("a.md"), a);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].informativeText,
        QStringLiteral("“a.md” is a loop of symbolic links: they lead round to each other and never to a file."));
    EXPECT_FALSE(dialogs.alerts[0].laterButton.isValid()) << "nothing to hand on";
}

TEST(Delay, TheClosureRunsLaterOnTheMainThreadAndNeverForAGoneContext)
{
    bool ran = false;
    QThread* ranOn = nullptr;
    QElapsedTimer clock;
    clock.start();
    // 0.05 s is 50 ms. The check below allows 45 ms for timer slack.
    delay(0.05, [&] {
        ran = true;
        ranOn = QThread::currentThread();
    });
    EXPECT_FALSE(ran); // never at once
    EXPECT_TRUE(test::waitUntil([&] { return ran; }));
    EXPECT_GE(clock.elapsed(), 45);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    // From another thread, still on the main thread.
    bool fromWorker = false;
    // The worker calls delay and ends at once. The closure must still run on the main thread's
    // loop after the worker is gone.
    std::unique_ptr<QThread> worker(QThread::create([&] { delay(0, [&] { fromWorker = QThread::currentThread() == QCoreApplication::instance()->thread(); }); }));
    worker->start();
    worker->wait();
    EXPECT_TRUE(test::waitUntil([&] { return fromWorker; }));

    bool goneRan = false, markerRan = false;
    auto context = std::make_unique<QObject>();
    // The context is destroyed before the loop runs, so this closure must be dropped. The marker,
    // queued after it with the same zero delay, shows the loop got past the point where it would
    // have run.
    delay(0, [&] { goneRan = true; }, context.get());
    context.reset();
    delay(0, [&] { markerRan = true; });
    EXPECT_TRUE(test::waitUntil([&] { return markerRan; }));
    EXPECT_FALSE(goneRan);
}

TEST(ClearField, EmptiesTheText)
{
    QLineEdit field(QStringLiteral("something"));
    clear(&field);
    EXPECT_TRUE(field.text().isEmpty());
    // A null field must be accepted without effect.
    clear(nullptr);
}
