// Files changed by other programs: reloaded when the document has no unsaved edits, never
// overwritten by a timed save without the person's answer; the text copied as HTML; the
// document's menu validation.
#include "BetweenCheckAndReplace.h"
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "platform/FileWatchEngine.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "Services/MarkdownFormatter.h"
#include "common/Prefs.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace penwick;

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setModified(const QString& path, const timespec& when)
{
    const timespec times[2] = { { 0, UTIME_OMIT }, when };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

timespec modifiedOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mtim;
}

// Another program's write: a new file renamed over the old one, with a date of its own (set
// once the bytes are on disk, so that no later flush replaces it).
void replaceOnDisk(const QString& path, const QByteArray& bytes, int secondsAhead)
{
    const QString temporary = path + QStringLiteral(".other");
    {
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    setModified(temporary, { std::time(nullptr) + secondsAhead, 0 });
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

// Another program's write into the file itself, in the same clock tick as the last write: the
// same inode, size and modification time, to the nanosecond.
void overwriteInTheSameTick(const QString& path, const QByteArray& bytes)
{
    const timespec before = modifiedOf(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.size(), bytes.size()) << "the same size, so that only the bytes differ";
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    setModified(path, before);
}

void spinEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class Outside : public ::testing::Test {
protected:
    Outside()
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("mine\n");
        file.close();
        document = test::openDocument(controller, path, false);
    }
    test::PlainEditorViewController* editor() { return test::plainEditor(*document); }
    // The file written afresh and opened again, by a controller of the test's own.
    TVXDocument* reopen(TVXDocumentController& own)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("mine\n") != 5)
            return nullptr;
        file.close();
        return test::openDocument(own, path, false);
    }
    QString text() { return editor()->getEditorTextView()->string(); }
    void type(const QString& more)
    {
        editor()->type(more);
        document->updateChangeCount(platform::DocumentChange::Done);
    }

    QString path = test::temporaryFolder() + QStringLiteral("/watched.md");
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController controller;
    TVXDocument* document = nullptr;
};

} // namespace

TEST_F(Outside, AnUneditedDocumentReloadsAFileWithANewDateAndStaysUnedited)
{
    ASSERT_TRUE(document);
    ASSERT_EQ(text(), QStringLiteral("mine\n"));
    replaceOnDisk(path, "theirs\n", 5);
    document->presentedItemDidChange();
    EXPECT_EQ(text(), QStringLiteral("mine\n")); // the reload runs later, on the main thread
    spinEvents();
    EXPECT_EQ(text(), QStringLiteral("theirs\n"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->isInMiddleOfRevert());
    EXPECT_EQ(document->fileModificationDate(), QFileInfo(path).lastModified());
}

TEST_F(Outside, AnEqualDateReloadsNothing)
{
    // Shown text that differs from the file: a reload would replace it.
    editor()->getEditorTextView()->setString(QStringLiteral("shown"));
    document->presentedItemDidChange();
    spinEvents();
    EXPECT_EQ(text(), QStringLiteral("shown"));
}

TEST_F(Outside, UnsavedEditsAreNeverReplacedAndNothingIsLogged)
{
    type(QStringLiteral("typed "));
    replaceOnDisk(path, "theirs\n", 5);
    test::StdoutCapture capture;
    document->presentedItemDidChange();
    spinEvents();
    EXPECT_TRUE(capture.text().isEmpty()) << qPrintable(capture.text());
    EXPECT_EQ(text(), QStringLiteral("typed mine\n"));
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(Outside, AKeystrokeBetweenTheCheckAndTheRevertIsKept)
{
    replaceOnDisk(path, "theirs\n", 5);
    document->presentedItemDidChange(); // checked: unedited, new date; the revert is queued
    type(QStringLiteral("x"));          // a keystroke before the queued revert runs
    spinEvents();
    EXPECT_EQ(text(), QStringLiteral("xmine\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(read(path), QByteArray("theirs\n"));
}

// A timed save runs while the person types: a question it raised would be answered by the next
// key. It neither writes nor asks; the document says why until the person saves or reverts.
TEST_F(Outside, ATimedSaveNeitherOverwritesNorAsksAboutAnOutsideChangeButSaysSo)
{
    type(QStringLiteral("typed "));
    replaceOnDisk(path, "theirs\n", 5);

    for (int firing = 0; firing < 3; ++firing)
        test::fireSaveTimerToTheEnd(controller);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(read(path), QByteArray("theirs\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().contains(QStringLiteral("changed by another application"))) << document->saveProblem().toStdString();

    // The person's own Save asks; Save Anyway writes, and timed saves resume.
    dialogs.alertAnswers.push_back(0);
    EXPECT_TRUE(test::saveToTheEnd(*document, &controller));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("The file has been changed by another application."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList { "Save Anyway", "Revert", "Cancel" }));
    EXPECT_EQ(read(path), QByteArray("typed mine\n"));
    EXPECT_FALSE(document->timedSavesHeld());
    EXPECT_TRUE(document->saveProblem().isEmpty());
    type(QStringLiteral("more "));
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_EQ(read(path), QByteArray("typed more mine\n")); // typed where the caret was
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

// Another program writes the file after a save's last look at it and before the new file takes
// its place (a slow disk widens that moment): its text stays on disk, and the document says so as
// for any change by another program: a timed save in the bar, without asking; the person's save
// asks (here: Cancel) or says so in the bar. Either way the typing stays, unsaved.
TEST_F(Outside, AWriteBetweenTheSavesLastLookAndItsReplacementIsKeptAndSaid)
{
    const QByteArray theirs("their text, written while the save was under way\n");
    for (const bool timed : { true, false }) {
        SCOPED_TRACE(timed ? "a timed save" : "the person's save");
        TVXDocumentController own;
        TVXDocument* opened = reopen(own);
        ASSERT_TRUE(opened);
        test::plainEditor(*opened)->type(QStringLiteral("typed "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        dialogs.alerts.clear();
        dialogs.alertAnswers = { 2 }; // Cancel, should the person be asked
        {
            const test::BetweenCheckAndReplace other([&](const QString& at) {
                QFile file(at);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(file.write(theirs), theirs.size());
            });
            if (timed)
                test::fireSaveTimerToTheEnd(own);
            else
                test::saveToTheEnd(*opened, &own);
            while (opened->isWritingInBackground())
                opened->finishBackgroundWrite();
            spinEvents();
            ASSERT_EQ(other.calls(), 1);
        }
        EXPECT_EQ(read(path), theirs) << "their text is on disk";
        EXPECT_TRUE(opened->isDocumentEdited());
        EXPECT_EQ(test::plainEditor(*opened)->getEditorTextView()->string(), QStringLiteral("typed mine\n"));
        EXPECT_TRUE(opened->timedSavesHeld());
        if (timed || dialogs.alerts.isEmpty()) {
            EXPECT_TRUE(opened->saveProblem().contains(QStringLiteral("changed by another application"))) << opened->saveProblem().toStdString();
        }
        if (timed) {
            EXPECT_TRUE(dialogs.alerts.isEmpty()) << "a timed save never asks";
        } else {
            EXPECT_LE(dialogs.alerts.size(), 1);
        }
        // Nothing is left beside the file.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral(".penwick-save-*") }, QDir::Files | QDir::Hidden),
            QStringList());
        // The next timed save leaves their text alone too.
        test::fireSaveTimerToTheEnd(own);
        while (opened->isWritingInBackground())
            opened->finishBackgroundWrite();
        EXPECT_EQ(read(path), theirs);
        dialogs.alertAnswers.clear();
    }
}

// Another program writes during a timed save and again while its first text is being put back:
// its last text has the name, the one before is kept beside it, and the bar says both.
TEST_F(Outside, AWriteWhileAnEarlierOneIsPutBackStaysAndTheKeptCopyIsNamed)
{
    type(QStringLiteral("typed "));
    int written = 0;
    platform::setSaveStepHook([&](platform::SaveStep step, const QString& at) {
        if (step != (written == 0 ? platform::SaveStep::Checked : platform::SaveStep::Compared))
            return;
        QFile file(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("their text " + QByteArray::number(++written) + "\n");
    });
    test::fireSaveTimerToTheEnd(controller);
    while (document->isWritingInBackground())
        document->finishBackgroundWrite();
    spinEvents();
    platform::setSaveStepHook({});
    ASSERT_EQ(written, 2);
    EXPECT_EQ(read(path), QByteArray("their text 2\n"));
    const QString kept = QFileInfo(path).absolutePath() + QStringLiteral("/watched (other version).md");
    EXPECT_EQ(read(kept), QByteArray("their text 1\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().contains(QStringLiteral("changed by another application"))) << document->saveProblem().toStdString();
    EXPECT_TRUE(document->saveProblem().contains(QStringLiteral("“watched (other version).md”"))) << document->saveProblem().toStdString();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

// The document's name replaced by a link to someone's other file while it is open: the person's
// Save says so, and Return does not write into that other file.
TEST_F(Outside, ANameReplacedByALinkIsNotWrittenThroughByDefault)
{
    type(QStringLiteral("typed "));
    const QString other = QFileInfo(path).absolutePath() + QStringLiteral("/other.md");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("other's own text\n");
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::symlink("other.md", QFile::encodeName(path).constData()), 0);

    dialogs.pressReturn = true;
    EXPECT_FALSE(test::saveToTheEnd(*document, &controller));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("“watched.md” now leads to another file."));
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(other)) << dialogs.alerts[0].informativeText.toStdString();
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList { "Save Anyway", "Revert", "Cancel" }));
    EXPECT_EQ(read(other), QByteArray("other's own text\n"));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(text(), QStringLiteral("typed mine\n"));

    // A timed save neither writes nor asks.
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(read(other), QByteArray("other's own text\n"));
}

TEST_F(Outside, AnOrdinaryOutsideChangeStillOffersSaveAnywayFirst)
{
    type(QStringLiteral("typed "));
    replaceOnDisk(path, "theirs\n", 5);
    dialogs.pressReturn = true;
    EXPECT_TRUE(test::saveToTheEnd(*document, &controller));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_FALSE(dialogs.alerts[0].defaultButton.has_value());
    EXPECT_EQ(read(path), QByteArray("typed mine\n"));
}

TEST_F(Outside, RevertTakesTheOtherProgramsVersion)
{
    type(QStringLiteral("typed "));
    replaceOnDisk(path, "theirs\n", 5);
    test::fireSaveTimerToTheEnd(controller);
    ASSERT_FALSE(document->saveProblem().isEmpty());
    dialogs.alertAnswers.push_back(1); // Revert, asked by the person's Save
    EXPECT_FALSE(test::saveToTheEnd(*document, &controller));
    EXPECT_EQ(read(path), QByteArray("theirs\n"));
    EXPECT_EQ(text(), QStringLiteral("theirs\n"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().isEmpty());
}

TEST_F(Outside, AFileGoneFromDiskIsNoError)
{
    QFile::remove(path);
    test::StdoutCapture capture;
    document->presentedItemDidChange();
    spinEvents();
    EXPECT_FALSE(capture.text().contains(QStringLiteral("Error"))) << qPrintable(capture.text());
    EXPECT_EQ(text(), QStringLiteral("mine\n"));
}

TEST_F(Outside, ThreeAtomicReplacementsInARowAreEachPickedUp)
{
    ASSERT_TRUE(document->isWatchingFile());
    for (int round = 1; round <= 3; ++round) {
        const QByteArray bytes = "version " + QByteArray::number(round) + "\n";
        replaceOnDisk(path, bytes, round * 10);
        EXPECT_TRUE(test::waitUntil([&] { return text() == QString::fromUtf8(bytes); }, 60000)) << "round " << round;
        EXPECT_TRUE(test::waitUntil([&] { return document->isWatchingFile(); }, 60000)) << "round " << round;
        EXPECT_FALSE(document->isDocumentEdited());
    }
    // Our own save is no outside change: nothing reloads, nothing asks.
    type(QStringLiteral("own "));
    EXPECT_TRUE(test::saveToTheEnd(*document, &controller));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    spinEvents();
    EXPECT_EQ(text(), QStringLiteral("own version 3\n"));
}

// Two writes in one clock tick leave equal dates: the bytes tell them apart. A change must never
// be taken for the document's own last write, whether it came after a save or after a read.
TEST_F(Outside, AWriteInTheSameTickAsTheLastSaveOrReadIsNeverOverwrittenSilently)
{
    const struct {
        const char* name;
        bool afterSave;
    } cases[] = { { "after a save", true }, { "after a read", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.alerts.clear();
        if (c.afterSave) {
            type(QStringLiteral("a"));
            ASSERT_TRUE(test::saveToTheEnd(*document, &controller));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("read me\n");
            file.close();
            ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), document->fileType()));
        }
        const QByteArray ours = read(path);
        QByteArray theirs = ours;
        theirs[0] = 'Z';
        overwriteInTheSameTick(path, theirs);
        EXPECT_EQ(QFileInfo(path).lastModified(), document->fileModificationDate()) << "dates alone cannot tell";

        type(QStringLiteral("b"));
        test::fireSaveTimerToTheEnd(controller);
        EXPECT_EQ(read(path), theirs) << "the timed save leaves it";
        EXPECT_FALSE(document->saveProblem().isEmpty());
        // The person keeps their version when asked; the next round starts from it.
        dialogs.alertAnswers.push_back(0); // Save Anyway
        ASSERT_TRUE(test::saveToTheEnd(*document, &controller));
        ASSERT_EQ(dialogs.alerts.size(), 1) << "the person's Save asks first";
        EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("The file has been changed by another application."));
    }
}

TEST_F(Outside, AnUneditedDocumentReloadsAWriteInTheSameTickAsItsRead)
{
    overwriteInTheSameTick(path, "MINE\n");
    document->presentedItemDidChange();
    spinEvents();
    EXPECT_EQ(text(), QStringLiteral("MINE\n"));
    EXPECT_FALSE(document->isDocumentEdited());

    // Nothing new on disk: no reload, and the shown text stays.
    editor()->getEditorTextView()->setString(QStringLiteral("shown"));
    document->presentedItemDidChange();
    spinEvents();
    EXPECT_EQ(text(), QStringLiteral("shown"));
}

TEST_F(Outside, BackToBackWritesAfterOurOwnSaveAreEachNoticed)
{
    // Written as fast as a program can: most of these share the save's clock tick.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        type(QStringLiteral("x"));
        ASSERT_TRUE(test::saveToTheEnd(*document, &controller));
        QByteArray theirs = read(path);
        theirs[0] = 'Y';
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(theirs), theirs.size());
        }
        EXPECT_TRUE(document->fileChangedOnDisk());
        dialogs.alertAnswers.push_back(0); // Save Anyway, so the next round starts clean
    }
}

// --- Files renamed, moved away or trashed ---

namespace {

void moveOnDisk(const QString& from, const QString& to)
{
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

} // namespace

// Renamed in its folder by another program, the document follows the file; moved where the
// document cannot see, it counts as gone: either way no save makes the old name again, and the
// tab says which.
TEST_F(Outside, AFileRenamedOrMovedAwayByAnotherProgramIsNeverMadeAgainUnderItsOldName)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString elsewhere = test::temporaryFolder() + QStringLiteral("/elsewhere");
    const QString watched = test::temporaryFolder() + QStringLiteral("/watched-elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(watched));
    // Watched by someone else in the process, as the sidebar watches its folders.
    const int otherWatch = platform::FileWatchEngine::shared().addWatch(watched);
    ASSERT_GE(otherWatch, 0);
    const struct {
        const char* name;
        QString movedTo;
        bool followed;
    } cases[] = {
        { "renamed in its folder", folder + QStringLiteral("/moved.md"), true },
        { "moved to a folder watched elsewhere", watched + QStringLiteral("/moved.md"), true },
        { "moved to a folder nobody watches", elsewhere + QStringLiteral("/moved.md"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(c.movedTo);
        TVXDocumentController own;
        TVXDocument* opened = reopen(own);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->isWatchingFile());
        test::plainEditor(*opened)->type(QStringLiteral("typed "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        dialogs.savePanels.clear();

        moveOnDisk(path, c.movedTo);
        // The watch notices it without any save.
        ASSERT_TRUE(test::waitUntil([&] { return c.followed ? opened->filePath() == c.movedTo : opened->isFileDeleted(); }, 60000))
            << qPrintable(opened->filePath());
        EXPECT_EQ(test::plainEditor(*opened)->title(),
            c.followed ? QStringLiteral("moved.md") : QStringLiteral("watched.md (deleted)"));

        test::fireSaveTimerToTheEnd(own);
        EXPECT_FALSE(QFile::exists(path)) << "a timed save";
        // The person's Save: in place after a rename; else the panel asks where (and is cancelled).
        EXPECT_EQ(test::saveToTheEnd(*opened, &own), c.followed);
        EXPECT_FALSE(QFile::exists(path)) << "the person's save";
        EXPECT_EQ(dialogs.savePanels.size(), c.followed ? 0 : 1);
        EXPECT_EQ(read(c.movedTo), c.followed ? QByteArray("typed mine\n") : QByteArray("mine\n"));
    }
    platform::FileWatchEngine::shared().releaseWatch(otherWatch);
}

// Moved to the trash, the file is gone; put back at its path, the document has its file again:
// the tab loses "(deleted)", and what came back counts as an outside change.
TEST_F(Outside, AFileTrashedAndPutBackIsTheDocumentsFileAgain)
{
    const QString trashed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files/watched.md");
    ASSERT_TRUE(document->isWatchingFile());
    for (const QByteArray& restored : { QByteArray("mine\n"), QByteArray("changed while away\n") }) {
        SCOPED_TRACE(restored.constData());
        QFile::remove(trashed);
        ASSERT_FALSE(platform::moveToTrash(path));
        ASSERT_TRUE(test::waitUntil([&] { return document->isFileDeleted(); }, 60000));
        EXPECT_EQ(editor()->title(), QStringLiteral("watched.md (deleted)"));

        if (restored != read(trashed)) {
            QFile file(trashed);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(restored), restored.size());
        }
        moveOnDisk(trashed, path); // as a file manager restores it
        ASSERT_TRUE(test::waitUntil([&] { return !document->isFileDeleted(); }, 60000)) << "the file is back";
        EXPECT_EQ(editor()->title(), QStringLiteral("watched.md"));
        EXPECT_EQ(document->filePath(), path);
        ASSERT_TRUE(test::waitUntil([&] { return text() == QString::fromUtf8(restored); }, 60000)) << qPrintable(text());
    }
    // Its file again: a timed save writes it in place.
    type(QStringLiteral("typed "));
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_TRUE(read(path).contains("typed ")) << read(path).constData();
    EXPECT_EQ(QString::fromUtf8(read(path)), text());
}

// The file's folder (or a folder above it) taken away by another program (to the trash) and
// brought back, by a move or made anew: once the file is at its path again the tab is the file's
// again, and timed saves write it in place.
TEST_F(Outside, AFileWhoseFolderGoesAndComesBackIsTheDocumentsFileAgain)
{
    const QString root = test::temporaryFolder() + QStringLiteral("/comes-back");
    const QString sub = root + QStringLiteral("/sub");
    const QString inside = sub + QStringLiteral("/inner.md");
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    ASSERT_TRUE(QDir().mkpath(trash));
    const struct {
        const char* name;
        QString away;   // what is moved away
        QString aside;  // where to
        bool madeAnew;  // brought back as a new folder that the file is moved into
    } cases[] = {
        { "its folder trashed and put back", sub, trash + QStringLiteral("/sub"), false },
        { "a folder above it trashed and put back", root, trash + QStringLiteral("/comes-back"), false },
        { "its folder trashed, made again and the file moved back in", sub, trash + QStringLiteral("/sub"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir(c.aside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(sub));
        {
            QFile file(inside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("inner\n"), 6);
        }
        TVXDocumentController own;
        TVXDocument* opened = test::openDocument(own, inside, false);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->isWatchingFile());
        test::plainEditor(*opened)->type(QStringLiteral("typed "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        dialogs.savePanels.clear();

        moveOnDisk(c.away, c.aside);
        ASSERT_TRUE(test::waitUntil([&] { return opened->isFileDeleted(); }, 60000));
        EXPECT_EQ(test::plainEditor(*opened)->title(), QStringLiteral("inner.md (deleted)"));
        test::fireSaveTimerToTheEnd(own);
        EXPECT_FALSE(QFile::exists(inside)) << "a timed save makes nothing while it is away";

        if (c.madeAnew) {
            ASSERT_TRUE(QDir().mkpath(sub));
            moveOnDisk(c.aside + QStringLiteral("/inner.md"), inside);
        } else {
            moveOnDisk(c.aside, c.away);
        }
        ASSERT_TRUE(test::waitUntil([&] { return !opened->isFileDeleted(); }, 60000)) << "the file is back";
        EXPECT_EQ(test::plainEditor(*opened)->title(), QStringLiteral("inner.md"));
        EXPECT_EQ(opened->filePath(), inside);

        // Its file again: a timed save writes it in place, and the person's Save asks nowhere.
        test::fireSaveTimerToTheEnd(own);
        EXPECT_EQ(read(inside), QByteArray("typed inner\n"));
        test::plainEditor(*opened)->type(QStringLiteral("more "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        EXPECT_TRUE(test::saveToTheEnd(*opened, &own));
        EXPECT_TRUE(dialogs.savePanels.isEmpty());
        EXPECT_EQ(read(inside), QByteArray("typed more inner\n"));
    }
    QDir(root).removeRecursively();
}

// A folder above the file renamed or moved by another program, at any depth, whether or not the
// file was saved before: the tab follows the file to its new path without any save, and the
// person's Save writes it there; moved to the trash, the file is gone, as a file moved there is,
// and the save panel opens in the nearest folder that is still there.
TEST_F(Outside, AFolderAboveTheFileRenamedByAnotherProgramIsFollowed)
{
    const QString base = test::temporaryFolder();
    const QString top = base + QStringLiteral("/top");
    const QString inside = top + QStringLiteral("/mid/low/note.md");
    const QString elsewhere = test::temporaryFolder() + QStringLiteral("/elsewhere");
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(trash));
    const struct {
        const char* name;
        QString from;
        QString to;
        QString followedTo; // empty: the file counts as gone
    } cases[] = {
        { "its folder renamed", top + QStringLiteral("/mid/low"), top + QStringLiteral("/mid/lower"), top + QStringLiteral("/mid/lower/note.md") },
        { "a folder two levels above renamed", top + QStringLiteral("/mid"), top + QStringLiteral("/middle"), top + QStringLiteral("/middle/low/note.md") },
        { "the top folder renamed", top, base + QStringLiteral("/peak"), base + QStringLiteral("/peak/mid/low/note.md") },
        { "a folder above moved elsewhere", top + QStringLiteral("/mid"), elsewhere + QStringLiteral("/mid"), elsewhere + QStringLiteral("/mid/low/note.md") },
        { "a folder above moved to the trash", top + QStringLiteral("/mid"), trash + QStringLiteral("/mid"), QString() },
    };
    for (const bool savedFirst : { false, true })
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(savedFirst ? "saved before the move" : "never saved");
        for (const QString& folder : { top, base + QStringLiteral("/peak"), elsewhere + QStringLiteral("/mid"), trash + QStringLiteral("/mid") })
            QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(inside).absolutePath()));
        {
            QFile file(inside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("note\n"), 5);
        }
        TVXDocumentController own;
        TVXDocument* opened = test::openDocument(own, inside, false);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->isWatchingFile());
        test::plainEditor(*opened)->type(QStringLiteral("typed "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        if (savedFirst) {
            ASSERT_TRUE(test::saveToTheEnd(*opened, &own));
            ASSERT_EQ(read(inside), QByteArray("typed note\n"));
            test::plainEditor(*opened)->type(QStringLiteral("again "));
            opened->updateChangeCount(platform::DocumentChange::Done);
        }
        dialogs.savePanels.clear();

        moveOnDisk(c.from, c.to);
        const bool followed = !c.followedTo.isEmpty();
        // The watch notices it without any save.
        ASSERT_TRUE(test::waitUntil([&] { return followed ? opened->filePath() == c.followedTo : opened->isFileDeleted(); }, 60000))
            << qPrintable(opened->filePath());
        EXPECT_EQ(opened->fileURL(), followed ? QUrl::fromLocalFile(c.followedTo) : QUrl::fromLocalFile(inside));
        EXPECT_EQ(test::plainEditor(*opened)->title(), followed ? QStringLiteral("note.md") : QStringLiteral("note.md (deleted)"));

        // The person's Save: in place after a rename; else the panel asks where (and is cancelled).
        EXPECT_EQ(test::saveToTheEnd(*opened, &own), followed);
        EXPECT_EQ(dialogs.savePanels.size(), followed ? 0 : 1);
        if (!dialogs.savePanels.isEmpty())
            EXPECT_EQ(dialogs.savePanels.front().directory, QFileInfo(c.from).absolutePath()) << "the nearest folder still there";
        EXPECT_FALSE(QFile::exists(inside)) << "no save makes the old path again";
        if (followed) {
            EXPECT_EQ(read(c.followedTo), savedFirst ? QByteArray("typed again note\n") : QByteArray("typed note\n"));
        }
    }
}

// A save that comes before the watch has noticed (the timer, or Ctrl+S at once) settles first.
TEST_F(Outside, ASaveRightAfterARenameWritesTheRenamedFile)
{
    type(QStringLiteral("typed "));
    const QString moved = QFileInfo(path).absolutePath() + QStringLiteral("/renamed-at-once.md");
    moveOnDisk(path, moved);
    EXPECT_TRUE(test::saveToTheEnd(*document, &controller));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(read(moved), QByteArray("typed mine\n"));
    EXPECT_EQ(document->filePath(), moved);
    QFile::remove(moved);
}

// Ended from outside with unsaved typing in a document whose file is gone (trashed, moved away)
// or was changed by another program: the typing goes to a draft that the session lists (the
// document's identity becomes the draft), and the file is left as it is, or absent.
TEST_F(Outside, AtTerminationTypingForAFileThatIsGoneOrChangedGoesToADraftTheSessionLists)
{
    const QString elsewhere = test::temporaryFolder() + QStringLiteral("/away");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    enum class Fate { Trashed, MovedAwayUnnoticed, ChangedByAnother };
    const struct {
        const char* name;
        Fate fate;
        QByteArray leftAtPath; // empty: no file at the old path
    } cases[] = {
        { "trashed from the sidebar", Fate::Trashed, {} },
        { "moved away by another program just before", Fate::MovedAwayUnnoticed, {} },
        { "changed by another program", Fate::ChangedByAnother, "theirs\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVXDocumentController own;
        TVXDocument* opened = reopen(own);
        ASSERT_TRUE(opened);
        switch (c.fate) {
        case Fate::Trashed:
            ASSERT_FALSE(platform::moveToTrash(path));
            own.fileSystemItemTrashed(path);
            ASSERT_TRUE(opened->isFileDeleted());
            break;
        case Fate::MovedAwayUnnoticed:
            moveOnDisk(path, elsewhere + QStringLiteral("/watched.md"));
            break;
        case Fate::ChangedByAnother:
            replaceOnDisk(path, "theirs\n", 5);
            break;
        }
        test::plainEditor(*opened)->type(QStringLiteral("typed "));
        opened->updateChangeCount(platform::DocumentChange::Done);

        EXPECT_TRUE(opened->saveForTermination());
        if (c.leftAtPath.isEmpty())
            EXPECT_FALSE(QFile::exists(path));
        else
            EXPECT_EQ(read(path), c.leftAtPath);
        const QUrl listed = opened->canonicalURL();
        EXPECT_EQ(listed, opened->tempFileURL()) << "the session lists the draft";
        EXPECT_NE(listed.toLocalFile(), path);
        EXPECT_EQ(read(listed.toLocalFile()), QByteArray("typed mine\n"));
        EXPECT_EQ(opened->displayName(), QStringLiteral("watched.md"));
        QFile::remove(listed.toLocalFile());
        QFile::remove(elsewhere + QStringLiteral("/watched.md"));
    }
}

// --- HTML and menus ---

TEST_F(Outside, TwoSelectedRangesGiveTheirLinesHTMLInOrderWithNothingBetween)
{
    editor()->getEditorTextView()->setString(QStringLiteral("# One\nbody\n# Two\n*more*\n"));
    editor()->getEditorTextView()->setSelectedRanges({ { 2, 1 }, { 18, 3 } });
    const QString expected = TVXDocument::htmlOfMarkdownTexts({ QStringLiteral("# One\n") })
        + TVXDocument::htmlOfMarkdownTexts({ QStringLiteral("*more*\n") });
    EXPECT_EQ(document->getSelectedTextsAsHTML(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("<h1")) && expected.contains(QStringLiteral("<em>more</em>")));
    EXPECT_TRUE(document->canCopySelectedTextAsHTML());

    QSignalSpy copied(document, &TVXDocument::htmlCopied);
    document->copySelectedTextAsHTML();
    ASSERT_TRUE(copied.wait(60000));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    document->copyHTMLToClipboard();
    ASSERT_TRUE(copied.wait(60000));
    EXPECT_EQ(QApplication::clipboard()->text(), document->getAllTextAsHTML());
}

TEST_F(Outside, TheFrontMatterTableComesBeforeTheBodyWhenTheSettingSplitsIt)
{
    editor()->getEditorTextView()->setString(QStringLiteral("---\ntitle: Hi\n---\n# Body\n"));
    const JekyllTableResult parts = MarkdownFormatter::formatRawContentWithJekyllTable(QStringLiteral("---\ntitle: Hi\n---\n# Body\n"));
    EXPECT_EQ(document->getAllTextAsHTML(), parts.frontMatterTable + parts.markdown);
}

TEST_F(Outside, MenuItemsAreValidatedByDocumentKind)
{
    QAction save;
    save.setObjectName(QStringLiteral("saveDocument"));
    QAction copySelection;
    copySelection.setObjectName(QStringLiteral("copySelectedTextAsHTML"));

    document->validateMenuItem(&save);
    EXPECT_EQ(save.text(), QStringLiteral("Save"));
    editor()->getEditorTextView()->setSelectedRange({ 0, 0 });
    EXPECT_FALSE(document->validateMenuItem(&copySelection));
    editor()->getEditorTextView()->setSelectedRange({ 0, 2 });
    EXPECT_TRUE(document->validateMenuItem(&copySelection));

    TVXDocument untitled;
    untitled.validateMenuItem(&save);
    EXPECT_EQ(save.text(), QStringLiteral("Save..."));
    TVXDocument note;
    note.setPseudoURL(QUrl(QStringLiteral("pwscratch://ab12?title=N")));
    note.validateMenuItem(&save);
    EXPECT_EQ(save.text(), QStringLiteral("Save"));
}

// After a reload the caret stays on its line and column, as far as the new text has them: the
// next key lands where the person was typing, not at the top.
TEST_F(Outside, AReloadKeepsTheCaretOnItsLineAndColumn)
{
    const struct {
        const char* name;
        QByteArray before;
        qsizetype caret;
        QByteArray after;
        qsizetype expected;
    } cases[] = {
        { "a line added above: the same line number", "one\ntwo three\n", 7, "zero\none\ntwo three\n", 8 },
        { "line grown", "one\ntwo three\n", 7, "ONE\ntwo three more\n", 7 },
        { "line shortened: its end", "one\ntwo three\n", 12, "one\ntw\n", 6 },
        { "line gone: the end of the last", "a\nb\nc\nd\n", 7, "a\nb\n", 4 },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replaceOnDisk(path, c.before, 10 * ++round);
        ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), document->fileType()));
        ASSERT_EQ(text(), QString::fromUtf8(c.before));
        editor()->getEditorTextView()->setSelectedRange({ c.caret, 0 });
        replaceOnDisk(path, c.after, 10 * ++round);
        document->presentedItemDidChange();
        ASSERT_TRUE(test::waitUntil([&] { return text() == QString::fromUtf8(c.after); }, 60000));
        EXPECT_EQ(editor()->getEditorTextView()->selectedRange().location, c.expected);
    }
}
