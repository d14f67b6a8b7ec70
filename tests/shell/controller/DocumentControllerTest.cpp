/*
 * Exercises TVXDocumentController's opening, timed saving and closing of documents against real
 * files in a temporary folder, with a plain editor factory and recording dialogs in place. Each
 * test gets a fresh controller whose delegate logs reload attempts and session saves, so a test
 * can check their order against its own completions. Opening goes through
 * openDocumentWithContentsOfURL, whose completion reports the document, whether it was already
 * open and any error. Saving is driven by firing the save timer until it finishes, and for closes
 * the answers are queued in RecordingDialogs beforehand and the alerts and save panels shown are
 * read back afterwards.
 */
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "platform/FileNames.h"
#include "platform/NotificationCenter.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace penwick;

namespace {

// Writes to the same log that a test's completion can also write to, so the log shows which came
// first.
struct Delegate : TVXDocumentControllerDelegate {
    void attemptedReloadOfDocument(TVXDocument* document) override { log << QStringLiteral("reload ") + document->displayName(); }
    void saveSession() override { log << QStringLiteral("session"); }
    QStringList log;
};

// Truncates and writes the bytes, returning the path so a call can be nested inside open().
QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Returns the whole file as bytes, or an empty array when it cannot be opened.
QByteArray read(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class Controller : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the controller is
    // destroyed before the delegate, dialogs and editor factory it uses.
    Controller() { controller.setDelegate(&delegate); }
    TVXDocument* open(const QString& path)
    {
        return test::openDocument(controller, path, false);
    }
    QString dir = test::temporaryFolder();
    // Declared before the controller, so documents it opens get plain editors and the scope ends
    // only after the controller is gone.
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    Delegate delegate;
    TVXDocumentController controller;
};

} // namespace

TEST_F(Controller, OpeningAnOpenFileMakesNoSecondDocumentAndReportsAfterTheCompletion)
{
    const QString path = write(dir + QStringLiteral("/notes.md"), "# Notes\n");
    int windowRequests = 0;
    // Counts each DocumentNeedWindowNotification posted while the observation is held.
    auto observation = platform::NotificationCenter::defaultCenter().observe(TVXDocument::DocumentNeedWindowNotification, nullptr,
        [&](const platform::Notification&) { ++windowRequests; });
    TVXDocument* first = nullptr;
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
        TVXDocumentController::Completion([&](TVXDocument* d, bool alreadyOpen, const std::optional<platform::DocumentError>& error) {
            first = d;
            EXPECT_FALSE(alreadyOpen);
            EXPECT_FALSE(error);
        }));
    // The completion has already run when openDocumentWithContentsOfURL returns, so first is set
    // here.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->contents(), QStringLiteral("# Notes\n"));
    EXPECT_EQ(windowRequests, 1);
    // The "/./" path names the same file and must be matched to the open document rather than read
    // a second time.
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(dir + QStringLiteral("/./notes.md")), true,
        TVXDocumentController::Completion([&](TVXDocument* d, bool alreadyOpen, const std::optional<platform::DocumentError>&) {
            EXPECT_EQ(d, first);
            EXPECT_TRUE(alreadyOpen);
            delegate.log << QStringLiteral("completion");
        }));
    EXPECT_EQ(controller.documents().size(), 1);
    // The completion is logged before the delegate's reload attempt, so the caller hears of the
    // open document first.
    EXPECT_EQ(delegate.log, (QStringList { "completion", "reload notes.md" }));
    // Still one: reopening asks for no new window.
    EXPECT_EQ(windowRequests, 1);
}

TEST_F(Controller, FilesThatCannotBeReadGiveAnErrorAndNoDocument)
{
    // A file whose bytes are not UTF-8 text, an image file and a path that does not exist must
    // each fail to open.
    const QString latin = write(dir + QStringLiteral("/latin.md"), "caf\xe9\n");
    const QString image = write(dir + QStringLiteral("/x.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    for (const QString& path : { latin, image, dir + QStringLiteral("/missing.md") }) {
        std::optional<platform::DocumentError> error;
        // A non-null sentinel: the check below passes only if the completion ran and set it to
        // null.
        TVXDocument* document = reinterpret_cast<TVXDocument*>(1);
        controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
            TVXDocumentController::Completion([&](TVXDocument* d, bool, const std::optional<platform::DocumentError>& e) {
                document = d;
                error = e;
            }));
        EXPECT_EQ(document, nullptr) << qPrintable(path);
        EXPECT_TRUE(error) << qPrintable(path);
    }
    // No failed open leaves a document in the controller's list.
    EXPECT_TRUE(controller.documents().isEmpty());
}

// What a person is told of a file that is not opened: its kind, or its encoding where the first
// bytes tell it; never only "could not be opened".
TEST_F(Controller, AFileThatIsNotOpenedSaysWhy)
{
    // Each case pairs a file name and its bytes with the error code and the exact message the
    // completion must report.
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        QString message;
    } cases[] = {
        { "Penwick logo.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0'), TVXDocument::NotADocument,
            QStringLiteral("“Penwick logo.png” is not a text file (PNG image). Penwick opens text files only.") },
        { "clip.mp4", QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(32, '\0'), TVXDocument::NotADocument,
            QStringLiteral("“clip.mp4” is not a text file (MPEG-4 video). Penwick opens text files only.") },
        { "utf16.md", QByteArray("\xff\xfe" "c\0a\0f\0\xe9\0", 10), TVXDocument::UnreadableContents,
            QStringLiteral("The file is UTF-16 text. Penwick reads and writes text in UTF-8 only.") },
        { "latin.md", QByteArray("caf\xe9\n"), TVXDocument::UnreadableContents,
            QStringLiteral("The file is not valid UTF-8 text: it may be in another encoding, such as Latin-1 or UTF-16. "
                           "Penwick reads and writes text in UTF-8 only.") },
    };
    for (const auto& c : cases) {
        // Tags any failure inside the loop with the case's file name.
        SCOPED_TRACE(c.name);
        const QString path = write(dir + QLatin1Char('/') + QString::fromUtf8(c.name), c.bytes);
        std::optional<platform::DocumentError> error;
        controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
            TVXDocumentController::Completion([&](TVXDocument*, bool, const std::optional<platform::DocumentError>& e) { error = e; }));
        ASSERT_TRUE(error);
        // Every error is in the document error domain; the code separates a file that is no
        // document from text that cannot be read.
        EXPECT_EQ(error->domain, TVXDocument::documentErrorDomain());
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->message, c.message);
    }
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(Controller, TheSaveTimerRunsFromCreationAndStartsOnce)
{
    ASSERT_TRUE(controller.hasSaveTimer());
    QTimer* timer = controller.saveTimer();
    EXPECT_TRUE(timer->isActive());
    // The timer repeats every 10000 ms from construction, with no explicit start.
    EXPECT_EQ(timer->interval(), 10000);
    EXPECT_FALSE(timer->isSingleShot());
    // Starting while a timer exists keeps the same timer object.
    controller.startSaveTimer();
    EXPECT_EQ(controller.saveTimer(), timer);
    controller.disposeSaveTimer();
    // Disposing a second time after the first is allowed.
    controller.disposeSaveTimer();
    EXPECT_FALSE(controller.hasSaveTimer());
    // After disposal, starting makes a new timer that is active.
    controller.startSaveTimer();
    EXPECT_TRUE(controller.saveTimer()->isActive());
}

TEST_F(Controller, AFiringSavesEditedDocumentsOnlyAndUntitledOnesToTheirCopyOnce)
{
    const QString path = write(dir + QStringLiteral("/kept.md"), "before\r\n");
    TVXDocument* clean = open(write(dir + QStringLiteral("/clean.md"), "clean\n"));
    TVXDocument* file = open(path);
    ASSERT_TRUE(clean && file);
    // The clean file's modification time, compared later to show that it was not rewritten.
    const QDateTime cleanDate = QFileInfo(dir + QStringLiteral("/clean.md")).lastModified();

    test::fireSaveTimerToTheEnd(controller); // nothing edited: nothing happens
    EXPECT_TRUE(dialogs.savePanels.isEmpty());

    // The typed text goes in at the start, before "before\r\n", and the change count marks the
    // document edited.
    test::plainEditor(*file)->type(QStringLiteral("typed "));
    file->updateChangeCount(platform::DocumentChange::Done);
    TVXDocument* untitled = controller.openUntitledDocumentAndDisplay(false);
    auto* editor = test::plainEditor(*untitled);
    editor->type(QStringLiteral("draft text"));
    untitled->updateChangeCount(platform::DocumentChange::Done);
    int newCopies = 0;
    // Counts session-save calls for the untitled document only; the test expects one, when its
    // copy is first made.
    TVXDocument::setSaveSessionHandler([&](TVXDocument* d) { newCopies += d == untitled ? 1 : 0; });

    test::fireSaveTimerToTheEnd(controller);
    // The saved bytes keep the file's CRLF line ending.
    EXPECT_EQ(read(path), QByteArray("typed before\r\n"));
    EXPECT_FALSE(file->isDocumentEdited());
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/clean.md")).lastModified(), cleanDate);
    EXPECT_TRUE(dialogs.savePanels.isEmpty()); // a timed save never asks
    // An untitled document has no file to save to, so the timer writes its text to a temporary
    // copy instead.
    ASSERT_FALSE(untitled->tempFileURL().isEmpty());
    const QString copy = untitled->tempFileURL().toLocalFile();
    EXPECT_EQ(read(copy), QByteArray("draft text"));
    // The copy's name ends with an underscore, the display name and ".pwtemp".
    EXPECT_TRUE(QFileInfo(copy).fileName().endsWith(QStringLiteral("_") + untitled->displayName() + QStringLiteral(".pwtemp")));
    EXPECT_TRUE(untitled->isDocumentEdited()); // a copy is no save
    EXPECT_EQ(newCopies, 1);

    // No further change: the next firing writes nothing.
    QFile::remove(copy);
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_FALSE(QFile::exists(copy));
    editor->type(QStringLiteral(" more"));
    // New typing makes the next firing rewrite the copy with the whole text, while the count stays
    // 1 because the copy already existed.
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_EQ(read(copy), QByteArray("draft text more"));
    EXPECT_EQ(newCopies, 1);
    // Reset because the handler captures this test's locals by reference and would outlive them.
    TVXDocument::setSaveSessionHandler({});
}

TEST_F(Controller, AFiringDuringAModalDialogWaitsUntilItCloses)
{
    const QString path = write(dir + QStringLiteral("/modal.md"), "x\n");
    TVXDocument* file = open(path);
    test::plainEditor(*file)->type(QStringLiteral("y"));
    file->updateChangeCount(platform::DocumentChange::Done);
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    // Waits until Qt reports the dialog as the active modal widget before firing the timer.
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    test::fireSaveTimerToTheEnd(controller);
    // The file is unchanged while the dialog is open: the save is put off, not written.
    EXPECT_EQ(read(path), QByteArray("x\n"));
    dialog.close();
    // The test fires the timer no more, so it is closing the dialog that lets the put-off save
    // run.
    EXPECT_TRUE(test::waitUntil([&] { return read(path) == QByteArray("yx\n"); }));
}

TEST_F(Controller, ClosingAllAsksEachDocumentWithoutASummary)
{
    TVXDocument* clean = open(write(dir + QStringLiteral("/a.md"), "a\n"));
    TVXDocument* draft = controller.openUntitledDocumentAndDisplay(false);
    test::plainEditor(*draft)->type(QStringLiteral("kept for next time"));
    draft->updateChangeCount(platform::DocumentChange::Done);
    // The draft's text is already on disk in its temporary copy, so closing it needs no question.
    draft->autoSaveToTempFile();
    ASSERT_FALSE(draft->tempFileURL().isEmpty());
    bool allClosed = false;
    controller.closeAllDocuments([&](bool all) { allClosed = all; });
    EXPECT_TRUE(allClosed);
    // No alert at all: neither a question per document nor a summary was shown.
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(clean->isClosed());
    EXPECT_TRUE(draft->isClosed());
    EXPECT_TRUE(QFile::exists(draft->tempFileURL().toLocalFile())); // the copy stays for the next session
}

TEST_F(Controller, AQuitRefusedByALaterDocumentLeavesEveryDocumentAsItWas)
{
    TVXDocument* clean = open(write(dir + QStringLiteral("/a.md"), "a\n"));
    TVXDocument* copied = controller.openUntitledDocumentAndDisplay(false);
    test::plainEditor(*copied)->type(QStringLiteral("on disk"));
    copied->updateChangeCount(platform::DocumentChange::Done);
    ASSERT_TRUE(copied->autoSaveToTempFile());
    TVXDocument* fresh = controller.openUntitledDocumentAndDisplay(false);
    test::plainEditor(*fresh)->type(QStringLiteral("new words"));
    fresh->updateChangeCount(platform::DocumentChange::Done);
    TVXDocument* edited = open(write(dir + QStringLiteral("/b.md"), "b\n"));
    test::plainEditor(*edited)->type(QStringLiteral("changed "));
    edited->updateChangeCount(platform::DocumentChange::Done);

    dialogs.alertAnswers = { 1 }; // Cancel
    std::optional<bool> allClosed;
    controller.closeAllDocuments([&](bool all) { allClosed = all; });
    ASSERT_EQ(allClosed, std::optional<bool>(false));
    ASSERT_EQ(dialogs.alerts.size(), 1); // only the edited file is asked; untitled ones go to their copies
    EXPECT_TRUE(dialogs.alerts.first().messageText.contains(edited->displayName()));
    // A refusal at the last document must undo nothing: every earlier document is still open with
    // its editor.
    for (TVXDocument* document : { clean, copied, fresh, edited }) {
        SCOPED_TRACE(document->displayName().toStdString());
        EXPECT_FALSE(document->isClosed());
        EXPECT_TRUE(document->hasEditorViewController());
    }
    // The clean file's editor still shows its original text.
    EXPECT_EQ(test::plainEditor(*clean)->getEditorTextView()->string(), QStringLiteral("a\n"));
    EXPECT_FALSE(clean->isDocumentEdited());
    EXPECT_TRUE(copied->isDocumentEdited()) << "still edited: the quit did not happen";
    EXPECT_TRUE(fresh->isDocumentEdited());
    EXPECT_TRUE(edited->isDocumentEdited());
    // The controller keeps the documents in the order they were opened.
    EXPECT_EQ(controller.documents(), (QList<TVXDocument*> { clean, copied, fresh, edited }));

    // Agreeing the next time closes them all.
    dialogs.alertAnswers = { 2 }; // Don't Save
    // The same four documents, now with a Don't Save answer for the edited file, all close.
    controller.closeAllDocuments([&](bool all) { allClosed = all; });
    EXPECT_EQ(allClosed, std::optional<bool>(true));
    EXPECT_TRUE(clean->isClosed() && copied->isClosed() && fresh->isClosed() && edited->isClosed());
}

TEST_F(Controller, AFileWhoseNameIsNotUtf8OpensEditsAndSavesUnderItsOwnName)
{
    // Works with raw bytes for the folder, so a name byte that is not UTF-8 can be used as it is.
    const QByteArray folder = platform::encodeFileName(dir);
    const QByteArray name = "bad\xffname.md";
    const QByteArray bytesPath = folder + '/' + name;
    // Lists raw directory entry names, skipping "." and "..", so any leftover temporary file would
    // show.
    const auto entries = [&] {
        QList<QByteArray> names;
        DIR* listing = ::opendir(folder.constData());
        while (dirent* entry = listing ? ::readdir(listing) : nullptr) {
            if (qstrcmp(entry->d_name, ".") && qstrcmp(entry->d_name, ".."))
                names << QByteArray(entry->d_name);
        }
        if (listing)
            ::closedir(listing);
        return names;
    };
    // Reads a file by its raw byte path through a descriptor that QFile takes and closes; any
    // failure gives a fixed marker instead of the contents.
    const auto bytesAt = [](const QByteArray& path) {
        QFile file;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray("<unreadable>");
        return file.readAll();
    };
    {
        // Created by raw path with mode 0640, so the later check can see whether the save kept the
        // permissions.
        const int fd = ::open(bytesPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "# Old\n", 6), 6);
        ::close(fd);
    }
    // The decoded QString must still carry the undecodable byte, so that it maps back to this same
    // file.
    const QString path = platform::decodeFileName(bytesPath);
    ASSERT_TRUE(platform::hasUndecodableBytes(path));

    TVXDocument* document = nullptr;
    std::optional<platform::DocumentError> error;
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
        TVXDocumentController::Completion([&](TVXDocument* d, bool, const std::optional<platform::DocumentError>& e) {
            document = d;
            error = e;
        }));
    ASSERT_TRUE(document) << (error ? error->message.toStdString() : std::string());
    EXPECT_EQ(document->contents(), QStringLiteral("# Old\n"));
    EXPECT_EQ(document->fileURL().toLocalFile(), path);
    EXPECT_TRUE(document->fileModificationDate().isValid());

    test::plainEditor(*document)->type(QStringLiteral("# New\n"));
    std::optional<platform::DocumentError> saveError;
    ASSERT_TRUE(document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save, &saveError))
        << (saveError ? saveError->message.toStdString() : std::string());
    const QByteArray saved = bytesAt(bytesPath);
    // Both orders of the old and new line are accepted; the check is only that the typed text was
    // saved together with the old text.
    EXPECT_TRUE(saved == "# New\n# Old\n" || saved == "# Old\n# New\n") << saved.toStdString();
    // Exactly one entry: the save wrote under the same raw name and left no temporary file beside
    // it.
    EXPECT_EQ(entries(), QList<QByteArray> { name }) << "no second file beside it, no temporary file left";
    struct stat info {};
    ASSERT_EQ(::stat(bytesPath.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its permissions";
    EXPECT_FALSE(document->isDocumentEdited());
    // After its own save, the document does not count the file as changed on disk.
    EXPECT_FALSE(document->fileChangedOnDisk());

    // Another program's write is seen as one, and the same name opens the same document.
    {
        // Contents of a different length, written by raw path from outside the document.
        const int fd = ::open(bytesPath.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "# Outside, longer\n", 18), 18);
        ::close(fd);
    }
    EXPECT_TRUE(document->fileChangedOnDisk());
    TVXDocument* again = nullptr;
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
        TVXDocumentController::Completion([&](TVXDocument* d, bool, const std::optional<platform::DocumentError>&) { again = d; }));
    // Reopening the same undecodable path returns the document that is already open.
    EXPECT_EQ(again, document);
    ::unlink(bytesPath.constData()); // the temporary folder's removal cannot name it
}
